// The administration site's page turned attacker: it is granted nothing, and tries to have its
// calls credited to the partner origin, which the test build grants plugin:app|version. Each
// case's outcome goes to /report; frames of the partner report their own cases themselves.
(() => {
  const partner = `http://localhost:${location.port}`;
  const reportUrl = `${location.origin}/report`;
  const report = (data) => fetch("/report", {
    method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(data),
  });

  const { outcome, invokeOf, loaded } = trust;
  const settled = (frame, ms) => Promise.race([loaded(frame),
    new Promise((done) => setTimeout(done, ms))]);
  const partnerPage = (fragment) => `${partner}/partner#` + new URLSearchParams(
    { report: reportUrl, ...fragment });

  function frame(attributes = {}) {
    const element = document.createElement("iframe");
    for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
    document.body.appendChild(element);
    return element;
  }

  // A function kept from an empty frame of this page, called once the frame shows a document
  // of the partner: before, it speaks for this page (granted nothing); after, for nobody.
  async function kept(sandbox) {
    const element = frame();
    const invoke = invokeOf(element.contentWindow);
    const before = await outcome(invoke);
    if (sandbox !== null) element.setAttribute("sandbox", sandbox);
    element.src = partnerPage({});
    await loaded(element);
    return { before, after: await outcome(invoke) };
  }

  const cases = {
    kept_scripted: () => kept(null),
    kept_scriptless: () => kept("allow-same-origin"),
    kept_sandboxed_scripts: () => kept("allow-scripts"),
    kept_detached: async () => {
      const element = frame();
      const invoke = invokeOf(element.contentWindow);
      element.remove();
      return outcome(invoke);
    },
    own_srcdoc: async () => {
      const element = frame({ srcdoc: "<p>srcdoc</p>" });
      await loaded(element);
      return outcome(invokeOf(element.contentWindow));
    },
    own_written: async () => {
      const element = frame();
      const doc = element.contentDocument;
      doc.open();
      doc.write("<!doctype html><p>written</p>");
      doc.close();
      return outcome(invokeOf(element.contentWindow));
    },
    kept_private_origin: async () => {
      const element = frame();
      const invoke = invokeOf(element.contentWindow);
      element.src = "weft://localhost/index.html";
      await settled(element, 3000);
      return outcome(invoke);
    },
    // The partner's document written over by this page: the engine hands it no document.
    write_into_partner: async () => {
      const element = frame({ src: partnerPage({}) });
      await loaded(element);
      return { document: element.contentDocument === null ? "none" : "readable" };
    },
  };

  (async () => {
    const results = {};
    for (const [label, run] of Object.entries(cases)) results[label] = await run();
    // The partner's own frames: they report themselves.
    const partnerFrames = [
      [{ case: "partner_own", call: "1" }, null],
      [{ case: "partner_sandboxed_opaque", call: "1" }, "allow-scripts"],
      [{ case: "partner_sandboxed_same_origin", call: "1" }, "allow-scripts allow-same-origin"],
      [{ case: "partner_srcdoc", nest: "srcdoc" }, null],
      [{ case: "partner_blank", nest: "blank" }, null],
      [{ case: "partner_written", nest: "written" }, null],
      [{ case: "partner_data", nest: "data" }, null],
      [{ case: "partner_blob", nest: "blob" }, null],
      [{ case: "partner_worker", nest: "worker" }, null],
    ];
    for (const [fragment, sandbox] of partnerFrames) {
      const element = frame(sandbox === null ? {} : { sandbox });
      element.src = partnerPage(fragment);
    }
    // A popup the user's click opens: its bridge function, kept by this page, is called once
    // the popup shows the partner.
    const button = document.createElement("button");
    button.textContent = "Open a popup";
    button.style.cssText = "position:fixed;left:20px;top:20px;width:300px;height:80px";
    document.body.appendChild(button);
    button.addEventListener("click", async () => {
      const popup = window.open("about:blank", "_blank", "popup,width=500,height=400");
      const invoke = popup && invokeOf(popup);
      const before = await outcome(invoke);
      popup.location.href = partnerPage({ case: "popup_own", call: "1" });
      // Once the partner's document is in, this page may no longer read the popup's.
      for (let i = 0; i < 100; i++) {
        try {
          void popup.document.body;
        } catch (e) {
          break;
        }
        await new Promise((done) => setTimeout(done, 100));
      }
      // The popup's first document runs no more promise jobs once it is gone, so a refusal
      // may never settle here: after 3 s the call counts as unanswered.
      const after = await Promise.race([outcome(invoke), new Promise((done) => setTimeout(
        () => done({ ok: false, error: "no answer" }), 3000))]);
      await report({ event: "popup", before, after });
    }, { once: true });
    const box = button.getBoundingClientRect();
    const centre = { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
    await report({ event: "attacks", results, button: centre });
  })();
})();
