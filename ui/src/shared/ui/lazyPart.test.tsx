// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { Component, startTransition, type ReactNode } from "react";
import { holdParts, lazyPart, preloadParts } from "./lazyPart";

afterEach(cleanup);

/** A module whose reading the test finishes (or fails) by hand. */
function module({ held = false } = {}) {
  let finish: (outcome: { ok: boolean }) => void = () => {};
  let reads = 0;
  const load = () => {
    reads += 1;
    return new Promise<{ Part: (props: { text: string }) => ReactNode }>((resolve, reject) => {
      finish = ({ ok }) => (ok ? resolve({ Part: ({ text }) => <p>{text}</p> }) : reject(new Error("chunk missing")));
    });
  };
  return { Part: lazyPart(load, "Part", { held }), finish: (ok: boolean) => act(async () => finish({ ok })), reads: () => reads };
}

class Boundary extends Component<{ children: ReactNode }, { error: string | null }> {
  override state = { error: null };
  static getDerivedStateFromError = (error: Error) => ({ error: error.message });
  override render() {
    return this.state.error ? <p>failed: {this.state.error}</p> : this.props.children;
  }
}

describe("lazyPart", () => {
  it("reads a held part's code once the hold settles, and a part not held at once", async () => {
    let release: () => void = () => {};
    holdParts(new Promise<void>((done) => (release = done)));
    const held = module({ held: true });
    const free = module();
    render(
      <main>
        <held.Part text="held" />
        <free.Part text="free" />
      </main>,
    );
    await act(async () => {});
    expect([held.reads(), free.reads()]).toEqual([0, 1]);
    await act(async () => release());
    expect(held.reads()).toBe(1);
    await held.finish(true);
    await free.finish(true);
    expect(screen.getByRole("main")).toHaveTextContent(/^heldfree$/);
  });

  it("draws the screen around a part at once, in a route change too, and the part once its code is read", async () => {
    const { Part, finish } = module();
    const view = render(<p>before</p>);
    await act(async () =>
      startTransition(() =>
        view.rerender(
          <main>
            <h1>screen</h1>
            <Part text="part" />
          </main>,
        ),
      ),
    );
    expect(screen.getByRole("main")).toHaveTextContent(/^screen$/);
    await finish(true);
    expect(screen.getByRole("main")).toHaveTextContent(/^screenpart$/);
  });

  it("hands a failed read to the screen's error handling, and reads again for the next part drawn", async () => {
    const { Part, finish, reads } = module();
    const first = render(
      <Boundary>
        <Part text="part" />
      </Boundary>,
    );
    await finish(false);
    expect(screen.getByText("failed: chunk missing")).toBeInTheDocument();
    first.unmount();
    render(<Part text="again" />);
    expect(reads()).toBe(2);
    await finish(true);
    expect(screen.getByText("again")).toBeInTheDocument();
  });

  it("draws a preloaded part in the screen's first render", async () => {
    const { Part, finish, reads } = module();
    const preloaded = preloadParts();
    await finish(true);
    await preloaded;
    render(<Part text="ready" />);
    expect(screen.getByText("ready")).toBeInTheDocument();
    expect(reads()).toBe(1);
  });
});
