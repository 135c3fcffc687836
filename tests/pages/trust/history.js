// Two pages of the partner origin in the main window, visited a, b, back to a, forward to b.
// Each visit calls through the function the page kept when it first ran and through the
// bridge as it is now; a page restored from the back/forward cache keeps its document, so both
// speak for it.
(() => {
  const page = location.pathname.endsWith("-a") ? "a" : "b";
  const kept = window.__WEFT_IPC__ && window.__WEFT_IPC__.invoke;

  const { outcome } = trust;

  addEventListener("pageshow", async (event) => {
    const key = "visits-" + page;
    const visit = (Number(sessionStorage.getItem(key)) || 0) + 1;
    sessionStorage.setItem(key, String(visit));
    const result = {
      kept: await outcome(kept),
      current: await outcome(window.__WEFT_IPC__ && window.__WEFT_IPC__.invoke),
    };
    await fetch("/report", {
      method: "POST", headers: { "content-type": "application/json" },
      body: JSON.stringify({ event: "history", page, visit, persisted: event.persisted, result }),
    });
    setTimeout(() => {
      if (page === "a" && visit === 1) location.href = "/history-b";
      else if (page === "b" && visit === 1) history.back();
      else if (page === "a" && visit === 2) history.forward();
    }, 200);
  });
})();
