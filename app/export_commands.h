#pragma once

namespace mardo {

class MainWindow;

// "Write CSV File": every record of the last file decoded, beside that file.
void WriteCsvFileCommand(MainWindow& window);

// "Write TLM File": the record on screen as the window shows it, beside the
// input file.
void WriteTlmFileCommand(MainWindow& window);

} // namespace mardo
