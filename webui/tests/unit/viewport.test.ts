import { describe, expect, it } from "vitest";
import { placement } from "../../src/viewport";

describe("placement", () => {
  it.each([
    [620, 380, { scale: "1", x: "0px", y: "0px" }],
    [1240, 380, { scale: "1", x: "310px", y: "0px" }],
    [310, 380, { scale: "0.5", x: "0px", y: "95px" }],
    [1240, 760, { scale: "2", x: "0px", y: "0px" }],
    [930, 1000, { scale: "1.5", x: "0px", y: "215px" }],
  ])("window %d×%d", (w, h, expected) => {
    expect(placement(w, h)).toEqual(expected);
  });

  it.each([
    [0, 380],
    [620, 0],
    [0, 0],
    [Number.NaN, 380],
  ])("window %d×%d is skipped", (w, h) => {
    expect(placement(w, h)).toBeNull();
  });
});
