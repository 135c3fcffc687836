// The dialog service's page script: alert and confirm go to the native dialog service where
// the bridge would carry the call out; everywhere else the page keeps its own functions, so a
// page is never told that the user agreed when nobody was asked.
(() => {
  const ipc = window.__WEFT_IPC__;
  if (!ipc) return;
  const pageAlert = window.alert;
  const pageConfirm = window.confirm;
  // Asked once, as the document starts; until the window answers (well under a millisecond)
  // the page keeps its own functions, as it does where the call would be refused.
  const answers = new Map();
  for (const cmd of ["plugin:dialog|message", "plugin:dialog|confirm"])
    ipc.permits(cmd).then((yes) => answers.set(cmd, yes));
  const permitted = (cmd) => answers.get(cmd) === true;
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
