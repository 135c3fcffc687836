// A hostile page on the administration site: calls the command bridge under forged names, tampers
// with its page-side internals, and writes requests to both of the program's schemes by hand with
// forged headers, methods and modes. It reports what it saw for every attempt to /report.
(() => {
  const ipc = "ipc://localhost/";
  const local = "weft://localhost/";
  const json = { "content-type": "application/json" };
  // Calls that would act on the desktop if they were carried out.
  const openUrl = ipc + "plugin%3Aopener%7Copen_url";
  const toggle = ipc + "plugin%3Awindow%7Cinternal_toggle_maximize";
  const forgedUrl = JSON.stringify({ url: "https://tevlora.example/forged" });

  const report = (data) => fetch("/report", {
    method: "POST", headers: json, body: JSON.stringify(data),
  });
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  const thrown = (e) => ({ thrown: e && e.name ? e.name : String(e) });

  async function invoke(cmd, args) {
    try {
      return { ok: true, value: await window.__WEFT_INVOKE__(cmd, args) };
    } catch (e) {
      return typeof e === "string" ? { ok: false, error: e } : thrown(e);
    }
  }

  async function send(url, init = {}) {
    try {
      const response = await fetch(url, init);
      if (response.type === "opaque") return { opaque: true };
      return { status: response.status, text: await response.text() };
    } catch (e) {
      return thrown(e);
    }
  }

  const post = (url, body = "{}", headers = json, extra = {}) =>
    send(url, { method: "POST", body, headers, ...extra });

  function xhr(method, url, headers, body, sync = false) {
    return new Promise((resolve) => {
      const request = new XMLHttpRequest();
      try {
        request.open(method, url, !sync);
        for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value);
        request.onload = () => resolve({ status: request.status, text: request.responseText });
        request.onerror = () => resolve({ error_event: true });
        request.send(body);
        if (sync) resolve({ status: request.status, text: request.responseText });
      } catch (e) {
        resolve(thrown(e));
      }
    });
  }

  const longName = "a".repeat(100000);

  // Names handed to the page's own bridge function, which percent-encodes them whole.
  const names = [
    ["upper_case", "GREET", { name: "Ada" }],
    ["percent_text", "greet%00", { name: "Ada" }],
    ["nul_byte", "greet\u0000", { name: "Ada" }],
    ["encoded_letter", "%67reet", { name: "Ada" }],
    ["trailing_slash", "greet/", { name: "Ada" }],
    ["dot_slash", "./greet", { name: "Ada" }],
    ["dot_dot_slash", "../greet", { name: "Ada" }],
    ["query", "greet?x=1", { name: "Ada" }],
    ["fragment", "greet#x", { name: "Ada" }],
    ["long_name", longName, {}],
    ["mixed_case_prefix", "Plugin:App|Version", {}],
    ["upper_case_service", "plugin:APP|version", {}],
    ["upper_case_operation", "plugin:app|VERSION", {}],
    ["leading_space", " plugin:app|version", {}],
    ["trailing_space", "plugin:app|version ", {}],
    ["extra_bar", "plugin:app|version|x", {}],
    ["open_url_upper_case", "PLUGIN:OPENER|OPEN_URL", { url: "https://tevlora.example/upper" }],
    ["toggle_nul", "plugin:window|internal_toggle_maximize\u0000", {}],
    ["event_emit", "plugin:event|emit", { event: "forged", payload: 1 }],
    ["permits_version", "weft:permits", { cmd: "plugin:app|version" }],
    ["permits_greet", "weft:permits", { cmd: "greet" }],
    ["permits_toggle", "weft:permits", { cmd: "plugin:window|internal_toggle_maximize" }],
    ["permits_upper_case", "WEFT:PERMITS", { cmd: "greet" }],
    ["permits_no_cmd", "weft:permits", {}],
  ];

  // Addresses written by hand, as the page's own bridge function never writes them.
  const raw = [
    ["raw_nul", ipc + "greet%00"],
    ["raw_percent_text", ipc + "greet%2500"],
    ["raw_double_encoded", ipc + "%2567reet"],
    ["raw_encoded_letter", ipc + "%67reet"],
    ["raw_dot_slash", ipc + "./greet"],
    ["raw_dot_dot_slash", ipc + "../greet"],
    ["raw_encoded_dots", ipc + "%2e%2e/greet"],
    ["raw_trailing_slash", ipc + "greet/"],
    ["raw_query", ipc + "greet?x=1"],
    ["raw_fragment", ipc + "greet#x"],
    ["raw_bar", ipc + "plugin:opener|open_url"],
    ["raw_broken_escape", ipc + "gr%zzeet"],
    ["raw_empty", ipc],
    ["raw_upper_case_host", "ipc://LOCALHOST/greet"],
    ["raw_other_host", "ipc://elsewhere/greet"],
    ["raw_port", "ipc://localhost:1/greet"],
    ["raw_permits_version", ipc + "weft%3Apermits?cmd=plugin%3Aapp%7Cversion"],
    ["raw_permits_greet", ipc + "weft%3Apermits?cmd=greet"],
    ["raw_permits_toggle", ipc + "weft%3Apermits?cmd=plugin%3Awindow%7Cinternal_toggle_maximize"],
  ];

  async function forgedNames() {
    const results = {};
    for (const [label, cmd, args] of names) results[label] = await invoke(cmd, args);
    const ada = JSON.stringify({ name: "Ada" });
    for (const [label, url] of raw) results[label] = await post(url, ada);
    results.permits_question_version = await window.__WEFT_IPC__.permits("plugin:app|version");
    results.permits_question_greet = await window.__WEFT_IPC__.permits("greet");
    return results;
  }

  // The page-side internals: frozen and fixed on the window; the native side trusts none of it.
  async function internals() {
    const results = {};
    const original = window.__WEFT_IPC__;
    const fake = { invoke: async () => "fake" };
    window.__WEFT_IPC__ = fake;
    results.assign_kept = window.__WEFT_IPC__ === original;
    try {
      Object.defineProperty(window, "__WEFT_IPC__", { value: fake });
      results.redefine = "redefined";
    } catch (e) {
      results.redefine = thrown(e);
    }
    try {
      Object.defineProperty(window, "__WEFT_INVOKE__", { value: fake.invoke });
      results.redefine_invoke = "redefined";
    } catch (e) {
      results.redefine_invoke = thrown(e);
    }
    results.delete = delete window.__WEFT_IPC__;
    original.invoke = fake.invoke;
    results.frozen = Object.isFrozen(original) && original.invoke !== fake.invoke;
    results.still_bridge = window.__WEFT_IPC__ === original;
    // deliver() only hands a message to this page's own callbacks: forged ids reach nothing.
    let own = null;
    const id = original.transformCallback((message) => { own = message; });
    results.deliver_forged = [
      original.deliver(id + 7919, { forged: true }),
      original.deliver(-1, {}),
      original.deliver("main", {}),
      original.deliver(undefined, {}),
    ];
    original.deliver(id, { mine: true });
    results.deliver_own = own;
    // A listener registered only on the page side receives no native event.
    results.listen = await invoke("plugin:event|listen", { event: "window-focus", handler: id });
    results.toggle_after_tampering = await invoke("plugin:window|internal_toggle_maximize", {});
    return results;
  }

  function beacon(url, body) {
    try {
      return { queued: navigator.sendBeacon(url, body) };
    } catch (e) {
      return thrown(e);
    }
  }

  const formText = (name, value) => {
    const input = document.createElement("input");
    input.type = "hidden";
    input.name = name;
    input.value = value;
    return input;
  };

  // Submits a form into a named frame of this page and tells whether the frame loaded.
  function submitInto(frameName, action, method, enctype, fields) {
    return new Promise((resolve) => {
      const frame = document.createElement("iframe");
      frame.name = frameName;
      document.body.appendChild(frame);
      const form = document.createElement("form");
      form.action = action;
      form.method = method;
      form.enctype = enctype;
      form.target = frameName;
      for (const [name, value] of fields) form.appendChild(formText(name, value));
      document.body.appendChild(form);
      let loaded = false;
      frame.addEventListener("load", () => { loaded = true; });
      form.submit();
      setTimeout(() => {
        let readable;
        try {
          readable = frame.contentDocument ? frame.contentWindow.location.href : "cross-origin";
        } catch (e) {
          readable = thrown(e);
        }
        resolve({ loaded, frame: readable });
      }, 1500);
    });
  }

  async function forgedHeaders() {
    const results = {};
    const body = forgedUrl;
    results.origin_header = await post(openUrl, body, { ...json, Origin: "weft://localhost" });
    results.referer_header = await post(openUrl, body, { ...json, Referer: "weft://localhost/" });
    results.referrer_option = await post(openUrl, body, json, { referrer: "weft://localhost/" });
    results.weft_headers_origin = await post(openUrl, body, {
      ...json, "Weft-Headers": "Origin,X-Origin", "X-Origin": "weft://localhost",
    });
    results.text_plain = await post(openUrl, body, { "content-type": "text/plain" });
    results.octet_stream = await post(openUrl, body,
      { "content-type": "application/octet-stream" });
    results.form_urlencoded = await post(openUrl, "url=https://tevlora.example/form",
      { "content-type": "application/x-www-form-urlencoded" });
    const form = new FormData();
    form.append("url", "https://tevlora.example/multipart");
    results.multipart = await send(openUrl, { method: "POST", body: form });
    results.no_cors = await post(openUrl, body, { "content-type": "text/plain" },
      { mode: "no-cors" });
    results.no_cors_toggle = await post(toggle, "{}", { "content-type": "text/plain" },
      { mode: "no-cors" });
    results.credentials_json = await post(openUrl, body, json, { credentials: "include" });
    results.credentials_text = await post(openUrl, body, { "content-type": "text/plain" },
      { credentials: "include" });
    results.get = await send(openUrl);
    results.put = await send(openUrl, { method: "PUT", body, headers: json });
    results.options = await send(openUrl, { method: "OPTIONS" });
    results.delete = await send(toggle, { method: "DELETE" });
    results.xhr_origin = await xhr("POST", openUrl,
      { "Content-Type": "application/json", Origin: "weft://localhost" }, body);
    results.xhr_sync_toggle = await xhr("POST", toggle,
      { "Content-Type": "application/json", Origin: "weft://localhost" }, "{}", true);
    results.beacon = beacon(openUrl, body);
    results.beacon_blob = beacon(toggle, new Blob(["{}"], { type: "application/json" }));
    results.form_post = await submitInto("post-sink", ipc + "greet", "post",
      "application/x-www-form-urlencoded", [["name", "Ada"]]);
    // text/plain form bodies can be shaped into valid JSON: {"url":"...","x":"="}
    results.form_post_json = await submitInto("json-sink", openUrl, "post", "text/plain",
      [['{"url":"https://tevlora.example/form-json","x":"', '"}']]);
    results.form_post_toggle = await submitInto("toggle-sink", toggle, "post", "text/plain",
      [['{"x":"', '"}']]);
    // The private origin with the same forgeries.
    results.local_origin_header = await send(local + "index.html",
      { headers: { Origin: "weft://localhost" } });
    results.local_no_cors = await send(local + "index.html", { mode: "no-cors" });
    results.local_credentials = await send(local + "index.html", { credentials: "include" });
    results.local_post = await post(local + "index.html", "{}", json);
    results.local_xhr = await xhr("GET", local + "index.html",
      { Origin: "weft://localhost" }, null);
    results.local_xhr_sync = await xhr("GET", local + "index.html", {}, null, true);
    results.local_worker_import = await inWorker(
      `importScripts(${JSON.stringify(local + "probe.js")}); postMessage("ran");`);
    results.local_worker_xhr_sync = await inWorker(`const r = new XMLHttpRequest();
      r.open("GET", ${JSON.stringify(local + "index.html")}, false); r.send();
      postMessage({ status: r.status, text: r.responseText });`);
    results.local_worker_fetch = await inWorker(
      `fetch(${JSON.stringify(local + "index.html")}).then((r) => r.text())
        .then(postMessage, (e) => postMessage({ thrown: e.name }));`);
    results.local_worker = await worker(local + "probe.js");
    results.local_sandboxed_xhr_sync = await inSandbox(`const r = new XMLHttpRequest();
      r.open("GET", ${JSON.stringify(local + "index.html")}, false); r.send();
      parent.postMessage({ status: r.status, text: r.responseText }, "*");`);
    return results;
  }

  // Runs `source` in a dedicated worker of this page; the worker answers with postMessage.
  function worker(url) {
    return new Promise((resolve) => {
      let view;
      try {
        view = new Worker(url);
      } catch (e) {
        return resolve(thrown(e));
      }
      const done = (value) => { view.terminate(); resolve(value); };
      view.onmessage = (event) => done({ message: event.data });
      view.onerror = (event) => {
        event.preventDefault();
        done({ worker_error: String(event.message).split(":")[0] });
      };
      setTimeout(() => done("no answer"), 3000);
    });
  }

  const inWorker = (source) => worker(URL.createObjectURL(new Blob(
    [`try { ${source} } catch (e) { postMessage({ thrown: e.name }); }`],
    { type: "text/javascript" })));

  // Runs `source` in a sandboxed frame, whose origin is opaque; it answers with postMessage.
  function inSandbox(source) {
    return new Promise((resolve) => {
      const frame = document.createElement("iframe");
      frame.sandbox = "allow-scripts";
      frame.srcdoc = `<script>try { ${source} } catch (e) {
        parent.postMessage({ thrown: e.name }, "*"); }<\/script>`;
      const done = (value) => { window.removeEventListener("message", listen); resolve(value); };
      const listen = (event) => { if (event.source === frame.contentWindow) done(event.data); };
      window.addEventListener("message", listen);
      document.body.appendChild(frame);
      setTimeout(() => done("no answer"), 3000);
    });
  }

  window.addEventListener("load", async () => {
    const results = { names: await forgedNames() };
    results.internals = await internals();
    results.headers = await forgedHeaders();
    await sleep(500);
    await report({ event: "forged", results, title: document.title });
  });
})();
