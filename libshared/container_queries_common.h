#pragma once
// The frame both libraries' container queries share: opening a container for the queries,
// closing it, and running a query on one. Each library passes its file type and its error
// translation (a function running a body and returning the LibraryError it threw, if any).

#include <memory>
#include <utility>

namespace vpk {

// Opens a container for the queries. `open()` returns the opened file (throwing what a failed
// open throws); `isContainer(file)` tells whether it begins as a container of either version.
// Anything else is refused with (1, 1) and closed again.
template <class File, class Error, class Translate, class Open, class IsContainer>
std::unique_ptr<File> OpenContainerWith(Error& error, Translate&& translate, Open&& open,
                                        IsContainer&& isContainer) {
  std::unique_ptr<File> file;
  bool signature = false;
  error = translate([&] {
    std::unique_ptr<File> opened = open();
    signature = isContainer(*opened);
    if (signature) file = std::move(opened);
  });
  if (error.kind != 0) return nullptr;
  if (!signature) error = {kErrorLibrary, kCodeNotAContainer, {}};
  return file;
}

// Closes and releases a container of OpenContainerWith; none given is (1, -1).
template <class File, class Error, class Translate>
int CloseContainerWith(std::unique_ptr<File> container, Error& error, Translate&& translate) {
  if (!container) {
    error = {kErrorLibrary, kCodeUnexpected, {}};
    return -1;
  }
  error = translate([&] { container->Close(); });
  container.reset();
  return error.kind == kErrorNone ? 0 : ResultCode(error);
}

// A query on an open container: none given, or a closed one, is an unexpected failure (1, -1).
template <class File, class Error, class Translate, class Body>
int QueryContainer(File* container, Error& error, Translate&& translate, Body&& body) {
  if (container == nullptr || !container->IsOpen()) {
    error = {kErrorLibrary, kCodeUnexpected, {}};
    return 0;
  }
  int result = 0;
  error = translate([&] { result = body(*container); });
  return error.kind == 0 ? result : 0;
}

// IsContainerFile's answer from the file's kind (1 container, -1 none, -2 another version):
// 1, or 0 with the kind as error (1, 1) or (1, 2); 0 after a failure already in `error`.
template <class Error>
int ContainerFileAnswer(int kind, Error& error) {
  if (error.kind != 0) return 0;
  if (kind < 0) error = {kErrorLibrary, -kind, {}};
  return kind == 1 ? 1 : 0;
}

}  // namespace vpk
