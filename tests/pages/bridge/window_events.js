// Listens for every window event of the shell and reports each, in order, to the test's
// loopback site; the page's address fragment says where: #report=http://127.0.0.1:PORT/report.
// The page also wants browser drops of its own (it accepts dragover), and reports any that it
// gets: the shell takes dropped files, so none should arrive.
(() => {
  const params = new URLSearchParams(location.hash.slice(1));
  const reportUrl = params.get("report") || "/report";
  const names = ["resized", "moved", "focus-gained", "focus-lost", "close-requested",
    "destroyed", "scale-factor-changed", "theme-changed", "drag-enter", "drag-over",
    "drag-drop", "drag-leave"].map((name) => "weft://" + name);
  let sequence = 0;

  function report(data) {
    return fetch(reportUrl, {
      method: "POST",
      mode: "no-cors",
      headers: { "content-type": "text/plain" },
      body: JSON.stringify({ origin: self.origin, sequence: sequence++, ...data }),
    }).catch(() => {});
  }

  // The window closes right after its close request: this report is sent before the handler
  // returns. (The site's answer carries no CORS headers, so the request fails once sent.)
  function reportNow(data) {
    const request = new XMLHttpRequest();
    request.open("POST", reportUrl, false);
    request.setRequestHeader("content-type", "text/plain");
    try {
      request.send(JSON.stringify({ origin: self.origin, sequence: sequence++, ...data }));
    } catch (e) {
      // sent; the answer is not readable here
    }
  }

  for (const type of ["dragenter", "dragover", "drop"]) {
    document.addEventListener(type, (event) => {
      event.preventDefault();
      if (type !== "dragover") report({ event: "dom-" + type });
    });
  }

  window.addEventListener("load", async () => {
    const ipc = window.__WEFT_IPC__;
    const outcomes = {};
    for (const name of names) {
      const handler = ipc.transformCallback((message) => {
        const data = { event: "window-event", name: message.event, payload: message.payload };
        if (message.event === "weft://close-requested") reportNow(data); else report(data);
      });
      try {
        outcomes[name] = { ok: true, value: await ipc.invoke("plugin:event|listen", { event: name, handler }) };
      } catch (e) {
        outcomes[name] = { ok: false, error: String(e) };
      }
    }
    await report({ event: "listening", outcomes });
  });
})();
