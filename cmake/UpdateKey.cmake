# The update server's Ed25519 public key can be replaced when the build is
# configured, as 64 hex digits; empty keeps the key in Source/update/Endpoints.h.
set(DRVL_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Update server public key (Ed25519, 64 hex digits); empty for the built-in key")

if(NOT DRVL_UPDATE_PUBLIC_KEY STREQUAL "")
    string(LENGTH "${DRVL_UPDATE_PUBLIC_KEY}" _drvl_key_length)
    if(NOT _drvl_key_length EQUAL 64 OR NOT DRVL_UPDATE_PUBLIC_KEY MATCHES "^[0-9a-fA-F]+$")
        message(FATAL_ERROR "DRVL_UPDATE_PUBLIC_KEY must be 64 hex digits, got \"${DRVL_UPDATE_PUBLIC_KEY}\"")
    endif()
    string(TOLOWER "${DRVL_UPDATE_PUBLIC_KEY}" _drvl_key)
    target_compile_definitions(Dravel PUBLIC DRVL_UPDATE_PUBLIC_KEY_HEX="${_drvl_key}")
    message(STATUS "Update public key: ${_drvl_key}")
endif()
