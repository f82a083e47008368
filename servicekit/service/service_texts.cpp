#include "servicekit/service/service_texts.h"

// Narrow texts are Shift-JIS in the binary (compiled in code page 932).
const char kFatalInitText[] = "致命的なエラー: MFC の初期化ができませんでした。\n";
const wchar_t kInstallFailedFormat[] =
    L"サービスのインストールに失敗しました。\r\nアンインストールを行い、もう一度インストールをしてください。\r\nエラーコード：%lu";
const wchar_t kRemoveFailedFormat[] = L"エラーコード：%lu";
