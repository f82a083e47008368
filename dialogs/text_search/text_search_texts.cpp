/*
 * Defines the texts the search dialog shows: prompts, box messages, status lines and the browse
 * title. Those whose names end in Format are printf patterns, so arguments must match their %s
 * places in number and order.
 */
#include "dialogs/text_search/text_search_texts.h"

const char kTextSearchEnterWords[] = "検索ワードを入力してください";
const char kTextSearchWordsTooLong[] = "検索ワードが長すぎます";
const char kTextSearchNoContainers[] = "検索対象となる暗合ファイルがありません。";
const char kTextSearchEnded[] = "検索が終了しました";
const char kTextSearchUnknownError[] = "不明なエラーが発生しました";
const char kTextSearchNoKey[] = "キー画像または、パスワードが選択されていません";
const char kTextSearchRestoredFormat[] = "以下のフォルダに復元されました。\n%s\n";
const char kTextSearchResultFormat[] = "%s に %s があります  --  %s";
const char kTextSearchStatusGathering[] = "検索中...\r\nフォルダ情報を取得中";
const char kTextSearchStatusFolderFormat[] = "検索中...\r\n対象：%s";
const char kTextSearchStatusComparing[] = "検索中...\r\n暗合ファイルと比較中";
const char kTextSearchBrowseTitle[] = "Select a folder";

