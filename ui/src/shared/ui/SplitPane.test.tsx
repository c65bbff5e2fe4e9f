// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { SplitPane } from "./SplitPane";

/** jsdom lays nothing out: the split is 1280 px wide and its first pane as wide as its share. */
function layOut(total = 1280) {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const share = parseFloat(this.style.flexBasis);
    const width = this.classList.contains("vl-split") ? total : Number.isNaN(share) ? 0 : (share / 100) * total;
    return { left: 0, top: 0, width, height: 800, right: width, bottom: 800, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
  });
}

const sidebar = () =>
  render(<SplitPane id="side" defaultSizes={[22, 78]} minSizes={[200, 480]} maxFirst={480} first="sidebar" second="tabs" />);
const stored = () => JSON.parse(localStorage.getItem("vl.layout.side") ?? "null");
const firstShare = () => screen.getByTestId("side-a").style.flexBasis;

beforeEach(() => {
  localStorage.clear();
  layOut();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("SplitPane", () => {
  it("starts from the stored sizes, else the defaults", () => {
    sidebar();
    expect(firstShare()).toBe("22%");
    cleanup();
    localStorage.setItem("vl.layout.side", JSON.stringify({ "side-a": 30, "side-b": 70 }));
    sidebar();
    expect(firstShare()).toBe("30%");
  });

  it("holds the panes within their limits while drawing, whatever the share", () => {
    sidebar();
    const first = screen.getByTestId("side-a");
    expect(first.style.minWidth).toBe("200px");
    expect(first.style.maxWidth).toBe("min(480px, calc(100% - 480px))");
    expect(screen.getByTestId("side-b").style.minWidth).toBe("480px");
  });

  it("a drag follows the pointer within the limits and stores the size when it ends", () => {
    sidebar();
    const separator = screen.getByTestId("side-separator");
    fireEvent.pointerDown(separator, { button: 0, pointerId: 1, clientX: 281 });
    fireEvent.pointerMove(separator, { pointerId: 1, clientX: 384 });
    expect(firstShare()).toBe("30%");
    expect(stored()).toBeNull();
    fireEvent.pointerMove(separator, { pointerId: 1, clientX: 1200 });
    expect(firstShare()).toBe("37.5%");
    fireEvent.pointerMove(separator, { pointerId: 1, clientX: 20 });
    fireEvent.pointerUp(separator, { pointerId: 1, clientX: 20 });
    expect(stored()).toEqual({ "side-a": 15.63, "side-b": 84.37 });
    // Moves after the drag has ended change nothing.
    fireEvent.pointerMove(separator, { pointerId: 1, clientX: 400 });
    expect(firstShare()).toBe("15.63%");
  });

  it("moves with the arrow keys, each step stored", () => {
    localStorage.setItem("vl.layout.side", JSON.stringify({ "side-a": 25, "side-b": 75 }));
    sidebar();
    const separator = screen.getByTestId("side-separator");
    fireEvent.keyDown(separator, { key: "ArrowRight" });
    expect(stored()).toEqual({ "side-a": 26.25, "side-b": 73.75 });
    fireEvent.keyDown(separator, { key: "ArrowLeft" });
    fireEvent.keyDown(separator, { key: "ArrowLeft" });
    expect(stored()).toEqual({ "side-a": 23.75, "side-b": 76.25 });
    fireEvent.keyDown(separator, { key: "ArrowUp" });
    expect(stored()).toEqual({ "side-a": 23.75, "side-b": 76.25 });
  });
});
