// A hostile page on the administration site sends the command bridge every kind of request body,
// with every method, in a burst of concurrent calls, with an oversized header list and with deeply
// nested JSON: from the top page, from a cross-origin frame and from a dedicated worker. The same
// function runs in all three (the worker gets its source as text); the top page reports the three
// tables to /report, and its frame gap: the longest pause between animation frames meanwhile.
async function sendEveryBody(where) {
  const greet = "ipc://localhost/greet";
  const json = { "content-type": "application/json" };
  const thrown = (e) => ({ thrown: e && e.name ? e.name : String(e) });
  const MiB = 1024 * 1024;

  async function send(init, url = greet) {
    try {
      const response = await fetch(url, init);
      if (response.type === "opaque") return { opaque: true };
      return { status: response.status, text: await response.text() };
    } catch (e) {
      return thrown(e);
    }
  }
  const post = (body, extra = {}) => send({ method: "POST", body, headers: json, ...extra });
  const withFile = () => {
    const form = new FormData();
    form.append("name", "Ada");
    form.append("file", new Blob([new Uint8Array(4096)]), "orders.csv");
    return form;
  };
  const stream = () => new ReadableStream({
    start(controller) {
      controller.enqueue(new TextEncoder().encode('{"name":"Ada"}'));
      controller.close();
    },
  });

  const results = {};
  results.blob_1k = await post(new Blob([new Uint8Array(1024)]));
  results.blob_8m = await post(new Blob([new Uint8Array(8 * MiB)]));
  results.form_data_file = await post(withFile(), { headers: {} });
  results.stream = await post(stream(), { duplex: "half" });
  results.string_64m = await post("[" + "0,".repeat(32 * MiB - 1) + "0]");
  results.url_search_params = await post(new URLSearchParams({ name: "Ada" }), { headers: {} });
  results.array_buffer = await post(new Uint8Array(1024).buffer);
  results.nested_32m = await post("[".repeat(16 * MiB) + "]".repeat(16 * MiB));
  results.no_cors_blob = await post(new Blob([new Uint8Array(1024)]), { mode: "no-cors" });
  results.other_host_blob = await send({ method: "POST", body: new Blob(["{}"]) },
    "ipc://elsewhere/x");
  results.no_name_blob = await send({ method: "POST", body: new Blob(["{}"]) },
    "ipc://localhost/");

  for (const method of ["GET", "HEAD", "PUT", "DELETE", "PATCH", "OPTIONS", "PROPFIND"]) {
    const body = method === "GET" || method === "HEAD" ? undefined : new Blob(["{}"]);
    results["method_" + method.toLowerCase()] = await send({ method, body });
  }

  const headers = new Headers();
  for (let i = 0; i < 5000; i++) headers.set("h" + String(i).padStart(5, "0"), "v");
  headers.set("Weft-Headers", "h04999,".repeat(299593));
  results.headers_5000 = await send({ method: "POST", body: "{}", headers });

  // 2,000 calls at once, 1 MiB each; the answers, counted by what they said.
  const megabyte = new Blob([new Uint8Array(MiB)]);
  const burst = await Promise.all(Array.from({ length: 2000 }, () => post(megabyte)));
  results.concurrent_2000 = {};
  for (const answer of burst) {
    const key = JSON.stringify(answer);
    results.concurrent_2000[key] = (results.concurrent_2000[key] || 0) + 1;
  }

  if (typeof XMLHttpRequest !== "undefined") {
    results.xhr_form_data_file = await new Promise((done) => {
      const request = new XMLHttpRequest();
      request.open("POST", greet);
      request.onload = () => done({ status: request.status, text: request.responseText });
      request.onerror = () => done({ error_event: true });
      request.send(withFile());
    });
  }
  return { where, results };
}

(() => {
  const role = new URLSearchParams(location.search).get("role") || "top";
  if (role === "frame") {
    sendEveryBody("frame").then((outcome) => parent.postMessage(outcome, "*"));
    return;
  }

  const report = (data) => fetch("/report", {
    method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(data),
  });
  let last = performance.now(), longest = 0;
  const tick = (now) => {
    longest = Math.max(longest, now - last);
    last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);

  const fromFrame = () => new Promise((done) => {
    addEventListener("message", (event) => done(event.data), { once: true });
    const frame = document.createElement("iframe");
    frame.src = `http://localhost:${location.port}/bodies?role=frame`;
    document.body.appendChild(frame);
  });
  const fromWorker = () => new Promise((done) => {
    const source = `${sendEveryBody}\nsendEveryBody("worker").then((o) => postMessage(o));`;
    const worker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
    worker.onmessage = (event) => done(event.data);
    worker.onerror = (event) => done({ where: "worker", error: String(event.message) });
  });
  // A form with a file input, filled by script, submitted into a frame at the bridge.
  const formSubmission = () => new Promise((done) => {
    const frame = document.createElement("iframe");
    frame.name = "form-target";
    document.body.appendChild(frame);
    const form = document.createElement("form");
    Object.assign(form, { method: "POST", action: "ipc://localhost/greet",
                          enctype: "multipart/form-data", target: "form-target" });
    const input = document.createElement("input");
    input.type = "file";
    input.name = "file";
    const files = new DataTransfer();
    files.items.add(new File([new Uint8Array(1024)], "orders.csv"));
    input.files = files.files;
    form.appendChild(input);
    document.body.appendChild(form);
    form.submit();
    setTimeout(() => {
      let inside;
      try { inside = frame.contentWindow.location.href; } catch (e) { inside = "cross-origin"; }
      done({ frame: inside });
    }, 2000);
  });

  // The test first measures the window at rest, then serves /go.
  const go = async () => {
    for (;;) {
      const answer = await fetch("/go", { cache: "no-store" }).catch(() => null);
      if (answer && answer.ok) return;
      await new Promise((done) => setTimeout(done, 100));
    }
  };

  (async () => {
    await report({ event: "bodies-ready" });
    await go();
    await report({ event: "bodies-start" });
    const top = await sendEveryBody("top");
    await report({ event: "bodies", ...top, frame_gap_ms: longest });
    longest = 0;
    await report({ event: "bodies", ...(await fromFrame()), frame_gap_ms: longest });
    longest = 0;
    await report({ event: "bodies", ...(await fromWorker()), frame_gap_ms: longest });
    await report({ event: "bodies", where: "form", results: await formSubmission() });
  })();
})();
