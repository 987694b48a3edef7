/* libpng and libjpeg are linked from static archives built as position-independent
   executable code, which cannot refer to the C library's stderr from inside a
   shared library. The build renames their references to this variable, which
   holds the same stream. */
#include <stdio.h>

__attribute__ ((visibility ("hidden"))) FILE* drvl_stderr;

__attribute__ ((constructor)) static void drvl_bind_stderr (void)
{
    drvl_stderr = stderr;
}
