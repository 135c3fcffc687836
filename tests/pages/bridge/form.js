// Reports the form's load, the focus and input events of its fields and its submission to the
// test's loopback site, named in the fragment: #report=http://127.0.0.1:PORT/report. The
// submission stays on the page.
(() => {
  const reportUrl = new URLSearchParams(location.hash.slice(1)).get("report");

  function report(data) {
    return fetch(reportUrl, {
      method: "POST",
      mode: "no-cors",
      headers: { "content-type": "text/plain" },
      body: JSON.stringify(data),
    }).catch(() => {});
  }

  for (const field of document.querySelectorAll("input")) {
    field.addEventListener("focus", () => report({ event: "focus", id: field.id }));
    field.addEventListener("input", (event) =>
      report({ event: "input", id: field.id, value: field.value, trusted: event.isTrusted }));
  }
  document.getElementById("order").addEventListener("submit", (event) => {
    event.preventDefault();
    report({ event: "submitted", value: document.getElementById("customer").value });
  });
  window.addEventListener("load", () => report({ event: "load", origin: self.origin }));
})();
