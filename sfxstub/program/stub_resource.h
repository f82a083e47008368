#pragma once

// Resources of the self-extractor stub.
#define IDD_SELECT_FOLDER 129
#define IDC_OUTPUT_FOLDER 1009
#define IDC_REFER 1010

#define IDD_PASSWORD 102
#define IDC_PASSWORD 1001
#define IDC_EXTRACT 1006
#define IDC_PROGRESS_BAR 1011
#define IDC_PASSWORD_CANCEL 1021
