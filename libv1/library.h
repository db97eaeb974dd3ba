#pragma once
// The legacy library's flat calls, on ANSI text. No exception leaves any of them: every failure
// becomes the library's last error, read back with GetLastErrorCode and GetLastErrorText. The
// legacy library must be started (StartLegacyLibrary, libv1/legacy_library.h) first.

#include <cstdint>
#include <memory>
#include <string>

#include "libshared/progress_window.h"
#include "libv1/ansi_file.h"

namespace QVPKLibV1 {

constexpr int kLibraryVersion = 100;

// Parses the ANSI request and runs its job on the calling thread: 0 success, 4 a request is
// already running (1, 4), 5 refused or incomplete request (1, 5), else the job's result.
int RunRequest(const std::string& request);
// 1 while RunRequest runs a request, else 0.
int IsRunning();
int GetLibraryVersion();

// The progress target of the jobs that start from now on (libv2/library.h has the same calls).
int SetProgressWindow(vpk::ProgressWindow window, std::uint32_t message);
int ClearProgressWindow();

// The last error pair; either pointer may be null.
void GetLastErrorCode(int* kind, int* code);
// For a damaged container (1, 10), what was wrong (vpk::ContainerDamageDetail; 0 unspecified);
// the error text then names the entry concerned, where there is one.
int GetLastErrorDetail();
// The last error text in ANSI: bytes + 1, or 0 when empty; with a buffer of k bytes (k > 0) the
// buffer is zeroed and at most k - 1 bytes are copied.
int GetLastErrorText(char* buffer, int bufferBytes);

// Container queries (libv1/container_queries.h), each storing its error as the last error.
int IsContainerFile(const std::string& path);
std::unique_ptr<AnsiFile> OpenContainer(const std::string& path);
int CloseContainer(std::unique_ptr<AnsiFile> container);
int CheckContainerParameters(AnsiFile* container);
int GetComment(AnsiFile* container, char* buffer, int bufferBytes);
int CheckPassword(AnsiFile* container, const std::string& password);

}  // namespace QVPKLibV1
