// Code page 932 converted by the system's own converter (the C library's
// iconv; on Windows, MultiByteToWideChar and back), independent of the
// kit's decoder: the tests' oracle for the label texts.
#pragma once

#include <string>

// False when the system cannot convert the text (or has no such converter).
bool SystemCp932ToUtf8(const std::string& bytes, std::string* text);
bool SystemUtf8ToCp932(const std::string& text, std::string* bytes);
