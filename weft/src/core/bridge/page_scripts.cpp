/*
 * Supplies two scripts, as text, that hand page behaviour over to the bridge: clicks on new-window
 * links go to the opener service, alert and confirm to the dialog service. Each does nothing when
 * the IPC object is absent, so that object must exist before they run.
 */
#include "core/bridge/page_scripts.hpp"

namespace weft::bridge {

std::string link_click_script() {
    // Links that stay in the window are left to the page. A relative href is resolved against the
    // document first, so "a.html" on an https page passes the scheme list.
    return R"JS((() => {
  const ipc = window.__WEFT_IPC__;
  if (!ipc) return;
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(
      (node) => typeof node.nodeName === "string" && node.nodeName.toUpperCase() === "A");
    if (!link) return;
    const href = typeof link.href === "string" ? link.href : (link.href && link.href.baseVal);
    if (!href) return;
    if (!(link.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(href, document.baseURI);
    } catch (e) {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    ipc.invoke("plugin:opener|open_url", { url: url.toString() }).catch(() => {});
  });
})();
)JS";
}

std::string dialog_script() {
    // The permission is asked on the first use of each command and then remembered, so a later
    // change does not reach this document.
    return R"JS((() => {
  const ipc = window.__WEFT_IPC__;
  if (!ipc) return;
  const pageAlert = window.alert;
  const pageConfirm = window.confirm;
  const answers = new Map();
  const permitted = (cmd) => {
    if (!answers.has(cmd)) answers.set(cmd, ipc.permitsSync(cmd));
    return answers.get(cmd);
  };
  const text = (args) => (args.length ? String(args[0]) : "");

  window.alert = function alert(...args) {
    if (!permitted("plugin:dialog|message")) return pageAlert.apply(window, args);
    ipc.invoke("plugin:dialog|message", { message: text(args) }).catch(() => {});
  };
  window.confirm = function confirm(...args) {
    if (!permitted("plugin:dialog|confirm")) return pageConfirm.apply(window, args);
    return ipc.invoke("plugin:dialog|confirm", { message: text(args) });
  };
})();
)JS";
}

} // namespace weft::bridge
