// Shared by the parity pages: reports go to the test's site; on load the page says where its
// elements are (client coordinates of their centres), and every pointer move says where the
// pointer is, so the test can find the page on the screen.
const parity = {
  report(data) {
    return fetch("/report", { method: "POST", body: JSON.stringify(data) }).catch(() => {});
  },
  result(feature, ok, detail) {
    return parity.report({ event: "result", feature, ok, detail: String(detail) });
  },
};
addEventListener("mousemove", (e) => parity.report({ event: "pointer", x: e.clientX, y: e.clientY }));
addEventListener("load", () => {
  const points = {};
  for (const element of document.querySelectorAll("[id]")) {
    const r = element.getBoundingClientRect();
    points[element.id] = { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  }
  parity.report({ event: "ready", points });
});
