#pragma once

class QApplication;

namespace tarnovel {

// Sets up the application and runs it from the V bit window to the end.
int runProgram(QApplication &application);

} // namespace tarnovel
