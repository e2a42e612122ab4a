#pragma once

namespace runtime {

// Start-up: reads the font configuration and matches the application font
// (plain and bold) on a thread of the pool, while the main thread sets up
// the windows and opens the database; the first text drawn then finds the
// font database filled. Call once the application object exists.
void prepareFonts();

} // namespace runtime
