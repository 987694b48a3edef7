/* libpng, libjpeg and (on Debian 13) FFTW are linked from static archives built as
   position-independent executable code, which cannot refer to the C library's
   stderr and stdout from inside a shared library. The build renames their
   references to these variables, which hold the same streams. */
#include <stdio.h>

__attribute__ ((visibility ("hidden"))) FILE* drvl_stderr;
__attribute__ ((visibility ("hidden"))) FILE* drvl_stdout;

__attribute__ ((constructor)) static void drvl_bind_stderr (void)
{
    drvl_stderr = stderr;
    drvl_stdout = stdout;
}
