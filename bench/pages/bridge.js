// Times the command bridge and the private origin from a local page and posts the raw figures
// to the benchmark's loopback server. Parameters come in the address fragment:
//   #report=http://127.0.0.1:PORT/report&calls=10000&inflight=64&rounds=50
// With &mode=loop the page only makes `calls` plain greet calls one after another and reports
// their mean: a steady load for a profiler. With &transport=message it calls a script message
// handler named "bench" instead of the command bridge (bench/message_roundtrip.c) and skips the
// private origin.
(() => {
  const params = new URLSearchParams(location.hash.slice(1));
  const reportUrl = params.get("report");
  const calls = Number(params.get("calls") || 10000);
  const inflight = Number(params.get("inflight") || 64);
  const rounds = Number(params.get("rounds") || 50);
  const mode = params.get("mode") || "full";
  const transport = params.get("transport") || "bridge";
  const name = "Ada";
  const expected = "Hello, Ada! You've been greeted from C++!";
  const assets = ["/index.html", "/assets/index-DWJ42wMV.js", "/assets/index-BNVoTOhr.css",
    "/vite.svg", "/weft.svg"];

  function report(data) {
    return fetch(reportUrl, {
      method: "POST",
      mode: "no-cors",
      headers: { "content-type": "text/plain" },
      body: JSON.stringify({ event: "bench", ...data }),
    });
  }

  const call = transport === "message"
    ? () => window.webkit.messageHandlers.bench.postMessage(name)
    : () => window.__WEFT_INVOKE__("greet", { name });

  async function greet() {
    const reply = await call();
    if (reply !== expected) throw new Error("unexpected reply: " + reply);
  }

  // performance.now() moves in steps (a whole millisecond in this engine), too coarse for a
  // call that takes a fraction of one. So each timed operation starts right at a step of the
  // clock; when it has ended, the page spins to the next step counting loop turns, and the turns
  // per step, measured beforehand, turn that count into the time left to the step.
  function toNextStep() {
    const from = performance.now();
    let now = from, turns = 0;
    while (now === from) {
      now = performance.now();
      turns++;
    }
    return [now, turns, now - from];
  }

  const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

  function calibrate() {
    toNextStep();
    const turns = [], steps = [];
    for (let i = 0; i < 21; i++) {
      const [, n, step] = toNextStep();
      turns.push(n);
      steps.push(step);
    }
    return { turnsPerStep: median(turns), step: median(steps) };
  }

  let clock = calibrate();
  const calibrations = [];

  // The step at which the last timed operation's measurement ended: the next one starts from
  // it while the clock still reads it, rather than spinning through another whole step.
  let edge = null;

  async function timed(operation) {
    const start = edge !== null && performance.now() === edge ? edge : toNextStep()[0];
    await operation();
    const [next, turns] = toNextStep();
    edge = next;
    return next - start - Math.min(turns / clock.turnsPerStep, 1) * clock.step;
  }

  async function sequential() {
    const times = new Float64Array(calls);
    for (let i = 0; i < calls; i++) {
      if (i % 500 === 0) {
        clock = calibrate();
        calibrations.push(clock.turnsPerStep);
        edge = null;
      }
      times[i] = await timed(greet);
    }
    return Array.from(times);
  }

  // The plain mean, from one clock reading at each end of a run of calls: a check on the
  // interpolated single-call times.
  async function plainMean(count) {
    const start = performance.now();
    for (let i = 0; i < count; i++) await greet();
    return (performance.now() - start) / count;
  }

  async function concurrent(total) {
    let issued = 0;
    async function worker() {
      while (issued < total) {
        issued++;
        await greet();
      }
    }
    const start = performance.now();
    await Promise.all(Array.from({ length: inflight }, worker));
    return performance.now() - start;
  }

  // One fetch of a private-origin path, read to the end; a query keeps every request out of
  // the engine's caches without changing the table key.
  async function fetchAsset(path, round) {
    const response = await fetch(path + "?r=" + round, { cache: "no-store" });
    if (!response.ok) throw new Error(path + ": " + response.status);
    return (await response.arrayBuffer()).byteLength;
  }

  async function origin() {
    const index = [], allFive = [], sizes = {};
    for (let round = 0; round < rounds; round++) {
      index.push(await timed(() => fetchAsset("/index.html", round)));
      let bytes;
      allFive.push(await timed(async () => {
        bytes = await Promise.all(assets.map((path) => fetchAsset(path, round)));
      }));
      assets.forEach((path, i) => (sizes[path] = bytes[i]));
    }
    return { index, allFive, sizes };
  }

  async function main() {
    if (mode === "loop") {
      await report({ plain_mean_ms: await plainMean(calls) });
      return;
    }
    for (let i = 0; i < 500; i++) await greet(); // warm-up
    for (let i = 0; i < 200; i++) await timed(greet); // warm-up of the timing itself
    const latencies = await sequential();
    const mean = await plainMean(calls);
    await concurrent(1000); // warm-up
    const throughputCalls = calls;
    const elapsed = await concurrent(throughputCalls);
    let served = null;
    if (transport === "bridge") {
      for (let round = 0; round < 5; round++) await fetchAsset("/index.html", "w" + round);
      served = await origin();
    }
    document.getElementById("state").textContent = "done";
    await report({ clock_step_ms: clock.step, turns_per_step: calibrations,
      latencies_ms: latencies, plain_mean_ms: mean, inflight,
      throughput_calls: throughputCalls, throughput_ms: elapsed, origin: served });
  }

  main().catch((error) => report({ error: String(error && error.stack || error) }));
})();
