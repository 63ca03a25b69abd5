// A label text of the choice panel, in both programs: the code-page-932
// bytes the program draws, and the same text as a reader sees it (UTF-8),
// kept side by side so each can be checked against the other.
#pragma once

struct LabelText {
  const char* reading;
  const char* bytes;
};
