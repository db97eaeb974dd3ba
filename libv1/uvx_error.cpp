#include "libv1/uvx_error.h"

#include <optional>

#include "libv1/ansi_file.h"
#include "libv1/unicode_utility.h"

namespace QVPKLibV1 {

LibraryError TranslateErrors(const std::function<void()>& body) {
  return vpk::TranslateErrorsWith<UVXFile::_tagEroor, std::string>(
      body, []() -> std::optional<LibraryError> {
        try {
          throw;
        } catch (const AnsiFileException& error) {
          return LibraryError{vpk::kErrorSystem, static_cast<int>(error.m_lOsError), error.m_strFileName};
        } catch (UUnicodeUtility::_ThrowCode code) {
          return LibraryError{vpk::kErrorLibrary,
                              code == UUnicodeUtility::kNotAnsiPath ? vpk::kCodeUnrepresentableName
                                                                    : vpk::kCodeUnexpected,
                              {}};
        } catch (...) {
          return std::nullopt;
        }
      });
}

}  // namespace QVPKLibV1
