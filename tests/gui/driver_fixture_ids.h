#pragma once
// Ids of driver_fixture's dialog, shared by its resource script and the driver's self-tests.

#define IDD_FIXTURE 100
#define IDC_FX_NAME 1001      // edit, at most 5 characters
#define IDC_FX_LOCK 1002      // check box: disables the name edit while checked
#define IDC_FX_CIPHER 1003    // drop-down list; a selection moves the bar to (index + 1) * 25
#define IDC_FX_BAR 1004       // progress bar
#define IDC_FX_SHOW 1005      // shows the password message box, owned by the dialog
#define IDC_FX_ARGUMENTS 1006 // the arguments the fixture was given, joined by '|'
#define IDC_FX_FOLDER 1007    // the fixture's working folder
