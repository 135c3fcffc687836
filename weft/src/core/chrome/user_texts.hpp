#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Every text that Weft's own windows, bars and pages show to the user, in one place: plain
// strings, which the chrome's decisions put together and its widgets only show.

namespace weft::texts {

// `pattern` with each of its "%s" and "%u" replaced by the next of `values`, in order, as
// printf would with those values ("%%" gives "%"); a placeholder without a value is left out.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// A start that finds the application running already and cannot hand over to it; each "%s"
// is the product's name.
inline constexpr const char* instance_not_responding =
    "%s 已在运行，但没有响应。请稍后再试；如果它一直没有响应，请结束正在运行的 %s 后重新打开。";
inline constexpr const char* instance_in_use =
    "%s 已在运行（可能在另一个桌面会话中），无法切换到它的窗口。请先关闭正在运行的 %s。";

// Pages shown in the window when its page cannot be shown.
inline constexpr const char* crash_title = "页面已停止运行";
inline constexpr const char* crash_message = "显示此页面的进程已终止，重新加载后仍然如此。";
inline constexpr const char* crash_reason_crashed = "进程意外崩溃";
inline constexpr const char* crash_reason_memory = "内存不足";
inline constexpr const char* crash_reason_other = "进程被终止";
inline constexpr const char* reload_button = "重新加载";

inline constexpr const char* load_failed_title = "无法打开页面";
inline constexpr const char* address_label = "地址";
inline constexpr const char* reason_label = "原因";
inline constexpr const char* retry_button = "重试";
// Followed by the number of seconds and retry_later_suffix.
inline constexpr const char* retry_later_prefix = "将在 ";
inline constexpr const char* retry_later_suffix = " 秒后自动重试；网络恢复时会立即重试。";
inline constexpr const char* reason_refused = "服务器拒绝了连接";
inline constexpr const char* reason_not_found = "找不到服务器";
inline constexpr const char* reason_timed_out = "连接超时";
inline constexpr const char* reason_no_network = "网络不可用";
inline constexpr const char* reason_reset = "连接被中断";
inline constexpr const char* reason_other = "网络错误";

inline constexpr const char* tls_title = "连接不安全";
inline constexpr const char* tls_message =
    "此网站的安全证书无效或不受信任，为保护您的数据，页面未被打开。";

// The bar above a page that has left its window's site.
inline constexpr const char* origin_bar = "网站地址栏";
inline constexpr const char* back_home_button = "返回首页";

// The hint at the bottom of the page that says where a link leads.
inline constexpr const char* link_hint = "链接地址";

// The find bar.
inline constexpr const char* find_bar = "页面查找栏";
inline constexpr const char* find_placeholder = "在页面中查找";
inline constexpr const char* find_previous = "上一个";
inline constexpr const char* find_next = "下一个";
inline constexpr const char* find_close = "关闭";
inline constexpr const char* find_no_match = "无匹配结果";

// The download bar.
inline constexpr const char* download_shelf = "下载栏";
inline constexpr const char* download_in_progress = "正在下载";
inline constexpr const char* download_done = "下载完成";
inline constexpr const char* download_failed = "下载失败：%s。未保存任何文件。";
inline constexpr const char* download_cancelled = "下载已取消，未保存任何文件。";
inline constexpr const char* download_open = "打开";
inline constexpr const char* download_show_in_folder = "在文件夹中显示";
inline constexpr const char* download_cancel = "取消";
inline constexpr const char* download_clear = "清除";
inline constexpr const char* download_clear_finished = "清除已结束的下载";
inline constexpr const char* download_list = "下载列表";
inline constexpr const char* download_others = "另有 %u 个下载";
inline constexpr const char* download_cannot_open = "无法打开：%s";
inline constexpr const char* download_open_timed_out =
    "无法打开：打开此文件的程序在 5 秒内没有响应";
inline constexpr const char* download_no_folder = "无法创建下载文件夹 %s";

// Showing a file in the file manager ("show in folder"), when the desktop does not do it.
inline constexpr const char* reveal_failed_title = "无法在文件夹中显示";
// Followed by the file's path.
inline constexpr const char* reveal_timed_out =
    "文件管理器在 3 秒内没有响应，未能显示此文件。请稍后重试，或自行打开文件所在的文件夹：\n";
inline constexpr const char* reveal_failed = "未能在文件夹中显示此文件：\n";

// The question before a download that no click started.
inline constexpr const char* download_confirm_title = "下载文件";
inline constexpr const char* download_confirm_message = "网站 %s 想要下载文件“%s”到您的电脑。";
inline constexpr const char* download_confirm_detail =
    "这次下载不是由您的点击开始的。只在您信任该网站时允许。";
inline constexpr const char* download_confirm_allow = "允许下载";
inline constexpr const char* download_confirm_refuse = "拒绝";

// The question when a page starts more downloads than the user's clicks account for.
inline constexpr const char* downloads_multiple_title = "下载多个文件";
inline constexpr const char* downloads_multiple_message =
    "网站 %s 想要下载多个文件（目前 %u 个）。";
inline constexpr const char* downloads_multiple_detail =
    "您的一次点击只会下载一个文件。其余文件由网站自行开始下载，在您回答之前不会保存。您的选择会被记"
    "住。";
inline constexpr const char* downloads_multiple_allow = "允许";
inline constexpr const char* downloads_multiple_refuse = "拒绝";

// The questions before a window closes.
inline constexpr const char* leave_page_title = "离开此页面？";
inline constexpr const char* leave_page_message = "此页面可能有尚未保存的更改。";
inline constexpr const char* leave_page_detail = "离开后，您所做的更改可能不会保存。";
inline constexpr const char* leave_page_stay = "留在此页";
inline constexpr const char* leave_page_leave = "离开";
inline constexpr const char* close_downloads_title = "关闭窗口";
inline constexpr const char* close_downloads_message = "有 %u 个下载尚未完成，关闭窗口将取消它们。";
inline constexpr const char* close_downloads_detail = "已下载的部分不会保留。";
inline constexpr const char* close_downloads_keep = "取消";
inline constexpr const char* close_downloads_close = "关闭并取消下载";

// The question for a site's permission request.
inline constexpr const char* permission_title = "网站权限请求";
inline constexpr const char* permission_message = "网站 %s 请求%s。";
inline constexpr const char* permission_detail = "您的选择会被记住。";
inline constexpr const char* permission_allow = "允许";
inline constexpr const char* permission_refuse = "拒绝";
inline constexpr const char* permission_notifications = "向您显示通知";
inline constexpr const char* permission_geolocation = "获取您的位置";
inline constexpr const char* permission_camera = "使用您的摄像头";
inline constexpr const char* permission_microphone = "使用您的麦克风";
inline constexpr const char* permission_camera_and_microphone = "使用您的摄像头和麦克风";

// The list of earlier form entries under a field.
inline constexpr const char* autofill_list = "以前输入的内容";
inline constexpr const char* autofill_forget_hint = "按 Shift+Delete 删除此条记录";

} // namespace weft::texts
