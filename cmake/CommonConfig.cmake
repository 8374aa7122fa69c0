# One target carries the warning flags and Qt hygiene defines; every project target links it.
add_library(trellowind_common_config INTERFACE)
target_compile_options(trellowind_common_config INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(TRELLOWIND_WERROR)
    target_compile_options(trellowind_common_config INTERFACE -Werror)
endif()
# AddressSanitizer and UndefinedBehaviorSanitizer over all of the project's code; any finding
# ends the program with an error.
option(TRELLOWIND_SANITIZE "Build with ASan and UBSan" OFF)
if(TRELLOWIND_SANITIZE)
    set(TRELLOWIND_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    target_compile_options(trellowind_common_config INTERFACE ${TRELLOWIND_SANITIZER_FLAGS})
    target_link_options(trellowind_common_config INTERFACE ${TRELLOWIND_SANITIZER_FLAGS})
endif()
target_compile_definitions(trellowind_common_config INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_STRICT_ITERATORS
    QT_NO_KEYWORDS)
