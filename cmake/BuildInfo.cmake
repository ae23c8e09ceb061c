# The version text names the build: its date and an identifier fixed when the
# project is configured (the commit when built from a checkout).
string(TIMESTAMP FW_BUILD_DATE "%Y%m%d" UTC)
execute_process(
    COMMAND git rev-parse --short=8 HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE FW_BUILD_ID
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
if(NOT FW_BUILD_ID MATCHES "^[0-9a-f]+$")
    string(TIMESTAMP _fw_stamp "%s" UTC)
    string(MD5 _fw_hash "${_fw_stamp}")
    set(FW_BUILD_ID "${_fw_hash}")
endif()
string(SUBSTRING "${FW_BUILD_ID}00000000" 0 8 FW_BUILD_ID)
