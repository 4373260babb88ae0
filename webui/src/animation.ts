// One requestAnimationFrame loop: runs `step` on every frame until the returned function is called.
export function eachFrame(step: (now: number) => void): () => void {
  let frame = 0;
  const run = (now: number) => {
    step(now);
    frame = requestAnimationFrame(run);
  };
  frame = requestAnimationFrame(run);
  return () => cancelAnimationFrame(frame);
}
