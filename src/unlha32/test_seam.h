#pragma once
// Named steps of a write at which the kill tests end the process or pull files away. Only
// the test build of the library (UNLHA_TEST_SEAM defined) acts on them; in the library that
// ships every step is an empty function, so no environment can end a caller or delete files.

namespace unlha {

// Test build: when UNLHA_TEST_CRASH_AT names this step, the process ends at once (_exit 86),
// as a crash or a kill would end it; when UNLHA_TEST_REMOVE_TEMPS_AT names it, the temporary
// files in folder UNLHA_TEST_REMOVE_TEMPS_IN are deleted there, as a cleaner would.
void crashPoint(const char *step);

// Whether this build acts on the steps (true only in the test build).
bool testSeamBuilt();

} // namespace unlha
