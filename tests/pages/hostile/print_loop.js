// A hostile page on the administration site asks to print over and over: every 200 ms for eight
// seconds, and 1,000 times in a row from a cross-origin frame. Then, after four quiet seconds, it
// asks once more. It reports each phase to /report.
(() => {
  const role = new URLSearchParams(location.search).get("role") || "top";
  if (role === "frame") {
    for (let k = 0; k < 1000; k++) print();
    return;
  }
  const report = (data) => fetch("/report", {
    method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(data),
  });
  const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
  (async () => {
    await sleep(500);
    await report({ event: "printing" });
    const loop = setInterval(() => print(), 200);
    const frame = document.createElement("iframe");
    frame.src = `http://localhost:${location.port}/print-loop?role=frame`;
    document.body.appendChild(frame);
    await sleep(8000);
    clearInterval(loop);
    await sleep(4000);
    await report({ event: "print-again" });
    print();
  })();
})();
