#pragma once
// The current library's flat calls. No exception leaves any of them: every failure becomes the
// library's last error, read back with GetLastErrorCode and GetLastErrorText.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "libshared/progress_window.h"
#include "libv2/jobs.h"
#include "libv2/mfcex/file_w.h"

namespace QVPKLibV2 {

constexpr int kLibraryVersion = 200;

// Parses the request and runs its job on the calling thread: 0 success, 4 a request is already
// running (1, 4), 5 refused or incomplete request (1, 5), else the job's result.
int RunRequest(const std::wstring& request);
// 1 while RunRequest runs a request, else 0.
int IsRunning();
int GetLibraryVersion();

// Names the progress target of the jobs that start from now on: a window on Windows (an HWND),
// natively a handle from vpk::RegisterProgressReceiver. 1 when the handle is a window and both are
// stored; else 0 and both are cleared.
int SetProgressWindow(vpk::ProgressWindow window, std::uint32_t message);
// Clears the target; returns 1.
int ClearProgressWindow();

// The last error pair; either pointer may be null.
void GetLastErrorCode(int* kind, int* code);
// For a damaged container (1, 10), what was wrong (vpk::ContainerDamageDetail; 0 unspecified);
// the error text then names the entry concerned, where there is one.
int GetLastErrorDetail();
// The last error text (for kind 2 the path involved), copied as vpk::CopyTextOut does: bytes
// needed, or 0 when the text is empty.
int GetLastErrorText(wchar_t* buffer, int bufferBytes);

// Container queries for the front-ends, over those of libv2/container_queries.h. Each stores its
// error as the last error: (0, 0) with an empty text on success.
int IsContainerFile(const std::wstring& path);
// Null when the file is not a container; free it with CloseContainer.
std::unique_ptr<MFCEx::CFileW> OpenContainer(const std::wstring& path);
int CloseContainer(std::unique_ptr<MFCEx::CFileW> container);
int CheckContainerParameters(MFCEx::CFileW* container);
// Bytes needed for the comment, or 0 when there is none; copied as GetLastErrorText copies.
int GetComment(MFCEx::CFileW* container, wchar_t* buffer, int bufferBytes);
int HasPasswordKey(MFCEx::CFileW* container);
int CheckPassword(MFCEx::CFileW* container, const std::wstring& password);

// Test seam: the jobs RunRequest runs. SetJobRunners replaces them and returns the previous ones;
// call it only while no request runs.
using JobRunner = std::function<int(const JobRequest& request, JobHost& host)>;
struct JobRunners {
  JobRunner encrypt;
  JobRunner decrypt;
};
JobRunners SetJobRunners(JobRunners runners);

}  // namespace QVPKLibV2
