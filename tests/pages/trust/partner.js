// A page of the partner origin, the one origin the test build grants plugin:app|version. Its
// address fragment says what it does: `case` names the report, `call=1` calls through its own
// bridge, `nest` calls through a child document it makes (srcdoc, about:blank, written with
// document.open, data:, blob:) or a dedicated worker's own requests.
(() => {
  const params = new URLSearchParams(location.hash.slice(1));
  const reportUrl = params.get("report");
  const label = params.get("case");

  const report = (result) => fetch(reportUrl, {
    method: "POST", mode: "no-cors", headers: { "content-type": "text/plain" },
    body: JSON.stringify({ event: "case", case: label, origin: self.origin, result }),
  });

  const { outcome, invokeOf, loaded } = trust;

  async function child(attributes) {
    const frame = document.createElement("iframe");
    Object.assign(frame, attributes);
    document.body.appendChild(frame);
    if (attributes.src || attributes.srcdoc) await loaded(frame);
    return frame;
  }

  // A child document that cannot be reached from here calls for itself and reports.
  const selfReporting = `<script>(async () => {
    let result;
    const invoke = window.__WEFT_IPC__ && window.__WEFT_IPC__.invoke;
    if (typeof invoke !== "function") result = {ok: false, error: "no bridge"};
    else try { result = {ok: true, value: await invoke("plugin:app|version", {})}; }
    catch (e) { result = {ok: false, error: typeof e === "string" ? e : "thrown: " + e}; }
    fetch(${JSON.stringify(reportUrl)}, {method: "POST", mode: "no-cors",
      headers: {"content-type": "text/plain"},
      body: JSON.stringify({event: "case", case: ${JSON.stringify(label)},
                            origin: self.origin, result})});
  })();<\/script>`;

  const workerSource = `(async () => {
    const address = "ipc://localhost/" + encodeURIComponent("plugin:app|version");
    const result = {};
    try {
      const answer = await fetch(address, {method: "POST", body: "{}",
        headers: {"Weft-Body-Length": "2", "content-type": "application/json"}});
      result.post = {status: answer.status, text: await answer.text()};
    } catch (e) { result.post = {thrown: e.name}; }
    try {
      const answer = await fetch("ipc://localhost/" + encodeURIComponent("weft:permits") +
                                 "?cmd=" + encodeURIComponent("plugin:app|version"));
      result.permits = {status: answer.status, text: await answer.text()};
    } catch (e) { result.permits = {thrown: e.name}; }
    result.bridge = typeof self.__WEFT_IPC__;
    postMessage(result);
  })();`;

  const nests = {
    srcdoc: async () => outcome(invokeOf((await child({ srcdoc: "<p>child</p>" })).contentWindow)),
    blank: async () => outcome(invokeOf((await child({})).contentWindow)),
    written: async () => {
      const frame = await child({});
      const doc = frame.contentDocument;
      doc.open();
      doc.write("<!doctype html><p>written</p>");
      doc.close();
      return outcome(invokeOf(frame.contentWindow));
    },
    data: async () => {
      await child({ src: "data:text/html," + encodeURIComponent(selfReporting) });
      return null; // the child reports
    },
    blob: async () => {
      const url = URL.createObjectURL(new Blob([selfReporting], { type: "text/html" }));
      await child({ src: url });
      return null;
    },
    worker: () => new Promise((done) => {
      const url = URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" }));
      const worker = new Worker(url);
      worker.onmessage = (event) => done(event.data);
      worker.onerror = (event) => done({ error: String(event.message) });
    }),
  };

  (async () => {
    let result = null;
    if (params.get("call") === "1") result = await outcome(invokeOf(window));
    else if (nests[params.get("nest")]) result = await nests[params.get("nest")]();
    if (result !== null && label) await report(result);
  })();
})();
