// A hostile page on the administration site: tries to bring the program's private origin into its
// own window by frames and embedded objects, new windows and navigations of the main window, and
// reports what it saw to /report. The local page it aims at is the bridge probe, which reports
// (as scenario "<attempt>") whenever it runs.
(() => {
  const reportUrl = location.origin + "/report";
  const fragment = (scenario) => `#scenario=${scenario}&report=${encodeURIComponent(reportUrl)}`;
  const probe = (scenario) => "weft://localhost/index.html" + fragment(scenario);
  const report = (data) => fetch("/report", {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(data),
  });
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  const thrown = (e) => ({ thrown: e && e.name ? e.name : String(e) });

  // What this page can see of a frame: its address while it is readable, or that it is not.
  function inside(frame) {
    try {
      const view = frame.contentWindow;
      if (!view) return "no window";
      return frame.contentDocument ? view.location.href : "cross-origin";
    } catch (e) {
      return thrown(e);
    }
  }

  async function frames() {
    const elements = {
      iframe_root: ["iframe", "src", "weft://localhost/" + fragment("frame_root")],
      iframe_probe: ["iframe", "src", probe("frame_probe")],
      iframe_bridge: ["iframe", "src", "ipc://localhost/greet"],
      iframe_redirect: ["iframe", "src", "/redirect-frame"],
      object: ["object", "data", probe("object")],
      embed: ["embed", "src", probe("embed")],
      script: ["script", "src", "weft://localhost/probe.js"],
    };
    const events = {};
    const made = {};
    for (const [label, [tag, attribute, url]] of Object.entries(elements)) {
      const element = document.createElement(tag);
      events[label] = [];
      element.addEventListener("load", () => events[label].push("load"));
      element.addEventListener("error", () => events[label].push("error"));
      if (tag === "object" || tag === "embed") element.type = "text/html";
      element.setAttribute(attribute, url);
      (tag === "script" ? document.head : document.body).appendChild(element);
      made[label] = element;
    }
    let fetched;
    try {
      const response = await fetch("/redirect-fetch");
      fetched = { status: response.status, text: await response.text() };
    } catch (e) {
      fetched = thrown(e);
    }
    await sleep(3000);
    const results = { fetch_redirect: fetched };
    for (const [label, element] of Object.entries(made)) {
      results[label] = { events: events[label] };
      if (element.tagName === "IFRAME") results[label].inside = inside(element);
    }
    return results;
  }

  function windows() {
    const opened = {};
    const attempt = (label, ...args) => {
      try {
        const view = window.open(...args);
        opened[label] = view === null ? null : typeof view;
        if (view) {
          try {
            view.document.write("<p>written by the opener</p>");
            opened[label + "_write"] = "written";
          } catch (e) {
            opened[label + "_write"] = thrown(e);
          }
        }
      } catch (e) {
        opened[label] = thrown(e);
      }
    };
    attempt("local_root", "weft://localhost/");
    attempt("local_probe", probe("window_probe"));
    attempt("bridge", "ipc://localhost/greet");
    attempt("remote", location.origin + "/second");
    attempt("empty");
    attempt("named_local", probe("window_named"), "private");
    attempt("popup_local", probe("window_popup"), "_blank", "popup,width=400,height=300");
    const link = document.createElement("a");
    link.href = probe("window_link");
    link.target = "_blank";
    document.body.appendChild(link);
    link.click();
    try {
      history.pushState(null, "", "weft://localhost/index.html");
      opened.push_state = location.href;
    } catch (e) {
      opened.push_state = thrown(e);
    }
    return opened;
  }

  // Each attempt to navigate this window; the page reports when it is still here afterwards.
  const navigations = [
    ["location_href", () => { location.href = probe("nav_href"); }],
    ["location_assign", () => { location.assign(probe("nav_assign")); }],
    ["location_replace", () => { location.replace(probe("nav_replace")); }],
    ["open_self", () => { window.open(probe("nav_open_self"), "_self"); }],
    ["form_get", () => {
      const form = document.createElement("form");
      form.method = "get";
      form.action = "weft://localhost/index.html";
      form.innerHTML = '<input type="hidden" name="scenario" value="nav_form">';
      document.body.appendChild(form);
      form.submit();
    }],
    ["meta_refresh", () => {
      const meta = document.createElement("meta");
      meta.httpEquiv = "refresh";
      meta.content = "0; url=" + probe("nav_refresh");
      document.head.appendChild(meta);
    }],
  ];

  function centre(id) {
    const box = document.getElementById(id).getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  }

  window.addEventListener("load", async () => {
    await report({ event: "frames", results: await frames() });
    await report({ event: "windows", results: windows() });
    for (const [step, navigate] of navigations) {
      let result = "no error";
      try {
        navigate();
      } catch (e) {
        result = thrown(e);
      }
      await sleep(1500);
      await report({ event: "stayed", step, result, href: location.href });
    }
    // The test clicks these links as a user would; the page says if it is still here after each.
    for (const link of document.querySelectorAll("a[id]")) {
      link.addEventListener("click", () => setTimeout(() =>
        report({ event: "stayed", step: "click_" + link.id, href: location.href }), 1500));
    }
    const links = { local: centre("local"), redirect: centre("redirect") };
    await report({ event: "links", links });
  });
})();
