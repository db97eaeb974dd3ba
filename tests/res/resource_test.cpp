// The compiled resources of Vaultpak2.rc, linked into this test: the string table, every dialog
// template with its controls and their layout, the icon, the version bitmap, the version block and
// the manifest.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "res/resource.h"
#include "tests/support/message_texts.h"

namespace {

LPCWSTR ResourceId(int id) { return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id)); }
constexpr int kDialogType = 5;      // RT_DIALOG
constexpr int kManifestType = 24;   // RT_MANIFEST
constexpr int kIconGroupType = 14;  // RT_GROUP_ICON
constexpr int kStaticId = -1;       // the template's id of statics the code never addresses

std::wstring LoadText(UINT id) {
  // A buffer size of 0 returns the text in place, so its length is exact (trailing blanks too).
  const wchar_t* text = nullptr;
  const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

struct WindowDestroyer {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

using vpktest::kMessageTexts;
using vpktest::MessageText;


TEST(ResourceStrings, EveryMessageHasItsExactText) {
  for (const MessageText& message : kMessageTexts) {
    EXPECT_EQ(LoadText(message.id), message.text) << "message " << message.id;
  }
}

// One control of a template. Statics without an id are found by their text.
struct Control {
  int id;
  const wchar_t* className;
  const wchar_t* text;  // nullptr: the code sets the text
  DWORD style;          // these bits ...
  DWORD styleMask;      // ... within this mask
};

constexpr DWORD kPushMask = BS_TYPEMASK & ~DWORD{BS_DEFPUSHBUTTON};  // push or default push

Control Label(const wchar_t* text) { return {kStaticId, L"Static", text, 0, 0}; }
Control Text(int id, DWORD style = 0) { return {id, L"Static", nullptr, style, style}; }
Control Icon(int id) { return {id, L"Static", nullptr, SS_ICON, SS_TYPEMASK}; }
Control Push(int id, const wchar_t* text) {
  return {id, L"Button", text, BS_PUSHBUTTON, kPushMask};
}
Control Radio(int id, const wchar_t* text) {
  return {id, L"Button", text, BS_AUTORADIOBUTTON, BS_TYPEMASK};
}
Control Check(int id, const wchar_t* text) {
  return {id, L"Button", text, BS_AUTOCHECKBOX, BS_TYPEMASK};
}
Control Group(int id, const wchar_t* text) {
  return {id, L"Button", text, BS_GROUPBOX, BS_TYPEMASK};
}
Control Edit(int id) {
  return {id, L"Edit", nullptr, ES_AUTOHSCROLL, ES_AUTOHSCROLL | ES_PASSWORD};
}
Control Password(int id) {
  return {id, L"Edit", nullptr, ES_AUTOHSCROLL | ES_PASSWORD, ES_AUTOHSCROLL | ES_PASSWORD};
}
Control Bar(int id) { return {id, PROGRESS_CLASSW, nullptr, 0, 0}; }

constexpr DWORD kPathText = SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_PATHELLIPSIS;

struct Template {
  int id;
  const wchar_t* caption;  // "Vaultpak2" for dialogs, the tab title for property pages
  int defaultButton;       // 0: none checked
  std::vector<Control> controls;
};

const wchar_t kAppTitle[] = L"Vaultpak2";

// The output group of the encryption and decryption pages, then the page's own controls.
std::vector<Control> OutputPage(const wchar_t* askText, std::vector<Control> rest) {
  std::vector<Control> controls = {
      Group(kStaticId, L"出力先"),
      Radio(IDC_OUTPUT_SPECIFIED, L"指定したフォルダ"),
      Edit(IDC_OUTPUT_FOLDER),
      Push(IDC_BROWSE, L"参照..."),
      Label(L"空白を指定した場合は、デスクトップに出力します。"),
      Radio(IDC_OUTPUT_SOURCE, L"元ファイルと同じフォルダ"),
      Radio(IDC_OUTPUT_ASK, askText),
      Radio(IDC_OUTPUT_PROGRAM, L"アプリケーションと同じフォルダ"),
  };
  controls.insert(controls.end(), rest.begin(), rest.end());
  return controls;
}

std::vector<Template> Templates() {
  return {
      {IDD_SET_PASSWORD,
       kAppTitle,
       IDOK,
       {Label(L"ロックを解除するためのパスワードを設定してください。"), Label(L"パスワード"),
        Password(IDC_PASSWORD), Label(L"パスワード確認"), Password(IDC_PASSWORD_CONFIRM),
        Label(L"コメント"), Edit(IDC_COMMENT), Push(IDOK, L"OK"), Push(IDCANCEL, L"キャンセル")}},
      {IDD_ENTER_PASSWORD,
       kAppTitle,
       IDOK,
       {Label(L"ロックを解除するためのパスワードを入力してください。"), Label(L"パスワード"),
        Password(IDC_ENTER_PASSWORD), Push(IDC_SHOW_COMMENT, L"コメント"), Push(IDOK, L"OK"),
        Push(IDCANCEL, L"キャンセル")}},
      {IDD_APP_PASSWORD,
       kAppTitle,
       IDOK,
       {Label(L"パスワードを入力してください。"), Label(L"パスワード"), Password(IDC_PASSWORD),
        Push(IDOK, L"OK"), Push(IDCANCEL, L"キャンセル"), Push(IDC_SHOW_COMMENT, L"コメント")}},
      {IDD_OUTPUT_FOLDER,
       kAppTitle,
       IDOK,
       {Label(L"出力先を選択して下さい。"), Edit(IDC_FOLDER), Push(IDC_BROWSE, L"参照..."),
        Push(IDOK, L"OK"), Push(IDCANCEL, L"キャンセル")}},
      {IDD_ENCRYPT_PROGRESS,
       kAppTitle,
       0,
       {Label(L"暗号化しています..."), Text(IDC_CONTAINER_PATH, kPathText), Bar(IDC_OVERALL_BAR),
        Text(IDC_ENCRYPT_ITEM, kPathText), Bar(IDC_ITEM_BAR), Text(IDC_ENCRYPT_UNUSED),
        Push(IDCANCEL, L"キャンセル")}},
      {IDD_DECRYPT_PROGRESS,
       kAppTitle,
       0,
       {Label(L"復号化しています..."), Text(IDC_CONTAINER_PATH, kPathText), Bar(IDC_OVERALL_BAR),
        Text(IDC_DECRYPT_ITEM, kPathText), Bar(IDC_ITEM_BAR), Push(IDCANCEL, L"キャンセル")}},
      {IDD_OVERWRITE,
       kAppTitle,
       IDYES,
       {Icon(IDC_WARNING_ICON), Text(IDC_OVERWRITE_TEXT, SS_NOPREFIX), Label(L"現在のファイル"),
        Icon(IDC_EXISTING_ICON), Text(IDC_EXISTING_INFO),
        Label(L"に次の新しいファイルを上書きしますか？"), Icon(IDC_INCOMING_ICON),
        Text(IDC_INCOMING_INFO), Push(IDYES, L"はい(&Y)"), Push(IDNO, L"いいえ(&N)"),
        Push(IDC_YES_TO_ALL, L"全てはい(&A)"), Push(IDC_NO_TO_ALL, L"全ていいえ(&O)"),
        Push(IDCANCEL, L"キャンセル")}},
      {IDD_ENCRYPTION_PAGE, L"暗号化", 0,
       OutputPage(L"暗号化時に指定する",
                  {Group(IDC_ALGORITHM_GROUP, L"暗号化アルゴリズム"),
                   Label(L"旧バージョンユーザーに暗号化ファイルを配布する場合に指定します。"),
                   {IDC_FORMAT, L"ComboBox", nullptr, CBS_DROPDOWNLIST, 3}})},
      {IDD_DECRYPTION_PAGE, L"復号化", 0,
       OutputPage(L"復号化時に指定する",
                  {Group(kStaticId, L"復号化時の処理"),
                   Check(IDC_AUTO_CREATE_FOLDER, L"フォルダを自動作成する"),
                   Check(IDC_NO_DOUBLE_FOLDER, L"二重にフォルダを作成しない"),
                   Check(IDC_CONFIRM_OVERWRITE, L"上書きの確認を行う"),
                   Check(IDC_SKIP_IF_NEWER, L"更新日時が同じまたは新しい場合は確認しない")})},
      {IDD_PASSWORD_PAGE,
       L"パスワード",
       0,
       {Group(kStaticId, L"パスワード"),
        Check(IDC_OPEN_PASSWORD, L"このアプリケーションを開く時にパスワードを求める"),
        Check(IDC_USE_FOR_ENCRYPTION, L"暗号化のパスワードにも利用する"), Password(IDC_PASSWORD),
        Password(IDC_PASSWORD_CONFIRM), Edit(IDC_COMMENT)}},
      {IDD_VERSION_PAGE,
       L"バージョン情報",
       0,
       {{IDC_VERSION_BITMAP, L"Static", nullptr, SS_BITMAP, SS_TYPEMASK},
        {IDC_VERSION_TEXT, L"Static", L"Vaultpak2\nバージョン 2.0.0", 0, 0}}},
  };
}

bool IsPage(const Template& dialog) { return std::wstring(dialog.caption) != kAppTitle; }

INT_PTR CALLBACK QuietDialog(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

LONG Style(HWND window) { return GetWindowLongW(window, GWL_STYLE); }

RECT RectInParent(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// A window's device context with the window's own font selected, released when dropped.
class FontDc {
 public:
  explicit FontDc(HWND window) : m_window(window), m_dc(GetDC(window)) {
    m_old = SelectObject(m_dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
  }
  ~FontDc() {
    SelectObject(m_dc, m_old);
    ReleaseDC(m_window, m_dc);
  }
  FontDc(const FontDc&) = delete;
  FontDc& operator=(const FontDc&) = delete;
  HDC Get() const { return m_dc; }

 private:
  HWND m_window;
  HDC m_dc;
  HGDIOBJ m_old = nullptr;
};

// Measures a control's text in its own font, as the control draws it.
SIZE TextExtent(HWND control, const std::wstring& text, UINT format, LONG width) {
  FontDc dc(control);
  RECT rect{0, 0, width, 0};
  DrawTextW(dc.Get(), text.c_str(), -1, &rect, format | DT_CALCRECT);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool IsClass(HWND window, const wchar_t* name) {
  return CompareStringOrdinal(ClassName(window).c_str(), -1, name, -1, TRUE) == CSTR_EQUAL;
}

bool IsGroupBox(HWND window) {
  return IsClass(window, L"Button") && (Style(window) & BS_TYPEMASK) == BS_GROUPBOX;
}

// DIALOGEX header: version and signature (u16 each), help id, extended style, style (u32 each).
constexpr size_t kTemplateStyleOffset = 12;

DWORD TemplateStyle(int templateId) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, ResourceId(templateId), ResourceId(kDialogType));
  if (!found || SizeofResource(module, found) < kTemplateStyleOffset + 4) return 0;
  DWORD style = 0;
  std::memcpy(
      &style,
      static_cast<const BYTE*>(LockResource(LoadResource(module, found))) + kTemplateStyleOffset,
      sizeof(style));
  return style;
}

// Creates every template, hidden, under one hidden parent: property pages need a parent window.
class ResourceDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&init);
  }

  void SetUp() override {
    m_parent.reset(CreateWindowExW(0, L"Static", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_NE(m_parent, nullptr) << "Wine could not create a window (no graphics driver?)";
  }

  Window Create(int templateId) {
    return Window(CreateDialogParamW(GetModuleHandleW(nullptr), ResourceId(templateId),
                                     m_parent.get(), QuietDialog, 0));
  }

  Window m_parent;
};

TEST_F(ResourceDialogs, EveryTemplateHasItsCaptionControlsAndDefaultButton) {
  for (const Template& dialog : Templates()) {
    SCOPED_TRACE(testing::Message() << "template " << dialog.id);
    Window window = Create(dialog.id);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowText(window.get()), dialog.caption);
    const DWORD modal = DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD page = DS_SETFONT | WS_CHILD | WS_DISABLED | WS_CAPTION;
    const DWORD style = TemplateStyle(dialog.id);
    EXPECT_EQ(style & (modal | page | WS_VISIBLE), IsPage(dialog) ? page : modal)
        << std::hex << style;
    if (dialog.defaultButton != 0) {
      EXPECT_EQ(LOWORD(SendMessageW(window.get(), DM_GETDEFID, 0, 0)), dialog.defaultButton);
    }
    const std::vector<HWND> children = Children(window.get());
    for (const Control& control : dialog.controls) {
      SCOPED_TRACE(testing::Message()
                   << "control " << control.id << " " << (control.text ? control.text : L""));
      HWND child = nullptr;
      if (control.id == kStaticId) {
        for (HWND candidate : children) {
          if (GetDlgCtrlID(candidate) == kStaticId && WindowText(candidate) == control.text &&
              IsClass(candidate, control.className)) {
            child = candidate;
          }
        }
      } else {
        child = GetDlgItem(window.get(), control.id);
      }
      ASSERT_NE(child, nullptr);
      EXPECT_TRUE(IsClass(child, control.className)) << ClassName(child);
      if (control.text) {
        EXPECT_EQ(WindowText(child), control.text);
      }
      EXPECT_EQ(static_cast<DWORD>(Style(child)) & control.styleMask, control.style);
    }
  }
}

TEST_F(ResourceDialogs, PartsTheCodeDoesNotFillAreInPlace) {
  Window encrypt = Create(IDD_ENCRYPT_PROGRESS);
  ASSERT_NE(encrypt, nullptr);
  EXPECT_EQ(Style(GetDlgItem(encrypt.get(), IDC_ENCRYPT_UNUSED)) & WS_VISIBLE, 0);

  // The combo box starts empty: the code adds the two formats.
  Window page = Create(IDD_ENCRYPTION_PAGE);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(SendDlgItemMessageW(page.get(), IDC_FORMAT, CB_GETCOUNT, 0, 0), 0);

  Window version = Create(IDD_VERSION_PAGE);
  ASSERT_NE(version, nullptr);
  EXPECT_NE(SendDlgItemMessageW(version.get(), IDC_VERSION_BITMAP, STM_GETIMAGE, IMAGE_BITMAP, 0),
            0);
}

// The four output radios clear one another only while no other control between them starts a
// dialog group; the control after the last radio must start the next one.
TEST_F(ResourceDialogs, OutputRadiosFormOneGroup) {
  for (int id : {IDD_ENCRYPTION_PAGE, IDD_DECRYPTION_PAGE}) {
    SCOPED_TRACE(testing::Message() << "template " << id);
    Window page = Create(id);
    ASSERT_NE(page, nullptr);
    int group = 0;
    int radioGroup = 0;
    int radios = 0;
    bool afterRadios = false;
    for (HWND child : Children(page.get())) {
      if (Style(child) & WS_GROUP) ++group;
      const bool radio =
          IsClass(child, L"Button") && (Style(child) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
      if (radio) {
        if (radios++ == 0) radioGroup = group;
        EXPECT_EQ(group, radioGroup) << "radio " << GetDlgCtrlID(child);
        afterRadios = radios == 4;
      } else if (afterRadios) {
        EXPECT_NE(group, radioGroup) << "control " << GetDlgCtrlID(child);
        afterRadios = false;
      }
    }
    EXPECT_EQ(radios, 4);
  }
}

// Whether a control's fixed text fits it, measured in the control's font as the control draws it.
void ExpectTextFits(HWND control, const RECT& rect, LONG leading) {
  const std::wstring text = WindowText(control);
  if (text.empty()) return;
  const LONG width = rect.right - rect.left;
  const LONG height = rect.bottom - rect.top;
  const DWORD style = static_cast<DWORD>(Style(control));
  if (IsClass(control, L"Button")) {
    const DWORD type = style & BS_TYPEMASK;
    const LONG box = GetSystemMetrics(SM_CXMENUCHECK) + 6;
    const LONG room = type == BS_GROUPBOX                                       ? width - 16
                      : (type == BS_AUTORADIOBUTTON || type == BS_AUTOCHECKBOX) ? width - box
                                                                                : width - 8;
    const SIZE size = TextExtent(control, text, DT_SINGLELINE, 0);
    EXPECT_LE(size.cx, room);
    if (type != BS_GROUPBOX) {
      EXPECT_LE(size.cy, height);
    }
  } else if (IsClass(control, L"Static")) {
    const UINT format = ((style & SS_TYPEMASK) == SS_LEFT ? DT_WORDBREAK : DT_SINGLELINE) |
                        ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0u) | DT_EXPANDTABS;
    const SIZE size = TextExtent(control, text, format, width);
    EXPECT_LE(size.cx, width);
    // A last line may lose its external leading, never its glyphs.
    EXPECT_LE(size.cy - leading, height);
  }
}

// Nothing clipped or covered: the dialog font has Japanese glyphs, every fixed text fits its
// control, each visible control lies inside the dialog, and controls overlap only by lying inside a
// group box.
TEST_F(ResourceDialogs, TextsFitAndControlsDoNotOverlap) {
  for (const Template& dialog : Templates()) {
    SCOPED_TRACE(testing::Message() << "template " << dialog.id);
    Window window = Create(dialog.id);
    ASSERT_NE(window, nullptr);

    WORD glyphs[3] = {};
    TEXTMETRICW metrics{};
    {
      FontDc dc(window.get());
      GetGlyphIndicesW(dc.Get(), L"暗号化", 3, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
      GetTextMetricsW(dc.Get(), &metrics);
    }
    for (WORD glyph : glyphs) EXPECT_NE(glyph, 0xFFFF) << "no Japanese glyphs in the dialog font";

    RECT client{};
    GetClientRect(window.get(), &client);
    std::vector<std::pair<HWND, RECT>> placed;
    for (HWND child : Children(window.get())) {
      if (!(Style(child) & WS_VISIBLE)) continue;
      const RECT rect = RectInParent(child);
      SCOPED_TRACE(testing::Message()
                   << "control " << GetDlgCtrlID(child) << " " << WindowText(child));
      EXPECT_TRUE(Contains(client, rect));
      ExpectTextFits(child, rect, metrics.tmExternalLeading);
      placed.emplace_back(child, rect);
    }
    for (size_t i = 0; i < placed.size(); ++i) {
      for (size_t j = i + 1; j < placed.size(); ++j) {
        const auto& [first, firstRect] = placed[i];
        const auto& [second, secondRect] = placed[j];
        RECT overlap{};
        if (!IntersectRect(&overlap, &firstRect, &secondRect)) continue;
        const bool inGroup =
            (IsGroupBox(first) && !IsGroupBox(second) && Contains(firstRect, secondRect)) ||
            (IsGroupBox(second) && !IsGroupBox(first) && Contains(secondRect, firstRect));
        EXPECT_TRUE(inGroup) << "controls " << GetDlgCtrlID(first) << " " << WindowText(first)
                             << " and " << GetDlgCtrlID(second) << " " << WindowText(second)
                             << " overlap";
      }
    }
  }
}

TEST(ResourceArt, IconHoldsThreeSizesInTrueColourWithAlpha) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, ResourceId(IDI_APP), ResourceId(kIconGroupType));
  ASSERT_NE(found, nullptr);
  // Icon group: reserved, type, count (u16 each), then 14-byte entries: width, height (u8; 0 is
  // 256), colours, reserved (u8), planes, bits per pixel (u16), size (u32), icon id (u16).
  const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  ASSERT_NE(group, nullptr);
  const int count = group[4] | (group[5] << 8);
  std::vector<int> sizes;
  for (int i = 0; i < count; ++i) {
    const BYTE* entry = group + 6 + 14 * i;
    EXPECT_EQ(entry[0], entry[1]);
    EXPECT_EQ(entry[6] | (entry[7] << 8), 32) << "entry " << i;
    sizes.push_back(entry[0]);
  }
  EXPECT_EQ(sizes, (std::vector<int>{48, 32, 16}));
  for (int size : sizes) {
    HANDLE icon = LoadImageW(module, ResourceId(IDI_APP), IMAGE_ICON, size, size, 0);
    EXPECT_NE(icon, nullptr) << size;
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }
}

TEST(ResourceArt, VersionBitmapIsTrueColourAndSmall) {
  HANDLE bitmap = LoadImageW(GetModuleHandleW(nullptr), ResourceId(IDB_VERSION), IMAGE_BITMAP, 0, 0,
                             LR_CREATEDIBSECTION);
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION dib{};
  ASSERT_EQ(GetObjectW(bitmap, sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
  EXPECT_EQ(dib.dsBm.bmBitsPixel, 24);
  EXPECT_GE(dib.dsBm.bmWidth, 64);
  EXPECT_LE(dib.dsBm.bmWidth, 96);
  EXPECT_EQ(dib.dsBm.bmHeight, dib.dsBm.bmWidth);
  DeleteObject(bitmap);
}

TEST(ResourceVersion, SaysTwoPointZero) {
  wchar_t path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);

  DWORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  EXPECT_EQ(*translation, 0x04B00411u);  // Japanese, UTF-16

  const std::pair<const wchar_t*, const wchar_t*> kValues[] = {
      {L"FileVersion", L"2.0.0"},
      {L"ProductVersion", L"2.0.0"},
      {L"ProductName", L"Vaultpak2"},
      {L"FileDescription", L"Vaultpak2"},
  };
  for (const auto& [name, expected] : kValues) {
    wchar_t* value = nullptr;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    ASSERT_TRUE(
        VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
        << name;
    EXPECT_STREQ(value, expected) << name;
  }
}

// Declaring newer systems would change what GetVersionExA reports and with it every machine key.
TEST(ResourceManifest, AsksForCommonControlsSixAndDeclaresNoNewerSystems) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, ResourceId(1), ResourceId(kManifestType));
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, found))),
                             SizeofResource(module, found));
  EXPECT_NE(manifest.find("\"Microsoft.Windows.Common-Controls\""), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
  EXPECT_EQ(manifest.find("<supportedOS"), std::string::npos);
  EXPECT_EQ(manifest.find("<compatibility"), std::string::npos);
}

}  // namespace
