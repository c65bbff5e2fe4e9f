// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { undo } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import { CodeEditor } from "./CodeEditor";
import type { CodeLanguage } from "./codeEditorSetup";
import { Dialog } from "./Dialog";
import { IconButton } from "./IconButton";
import { MethodBadge } from "./MethodBadge";
import { OtpInput } from "./OtpInput";
import { ToastProvider, useToast } from "./Toast";
import { TooltipProvider } from "./Tooltip";
import type { Tone } from "./tone";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("toasts", () => {
  function Trigger({ message, tone }: { message: string; tone?: Tone }) {
    const { toast } = useToast();
    return <button onClick={() => toast(message, tone)}>{message}</button>;
  }

  function renderToasts(...toasts: [string, Tone?][]) {
    render(
      <TooltipProvider>
        <ToastProvider>
          {toasts.map(([m, t]) => (
            <Trigger key={m} message={m} tone={t} />
          ))}
        </ToastProvider>
      </TooltipProvider>,
    );
  }
  const shown = () => screen.queryAllByTestId("toast").map((t) => t.textContent?.replace("Dismiss", "").trim());

  it("shows only the three newest", () => {
    renderToasts(["one"], ["two"], ["three"], ["four"]);
    for (const name of ["one", "two", "three", "four"]) fireEvent.click(screen.getByRole("button", { name }));
    expect(shown()).toEqual(["two", "three", "four"]);
  });

  it("keeps a danger toast 8000 ms and an info toast 5000 ms", () => {
    vi.useFakeTimers();
    renderToasts(["saved"], ["failed", "danger"]);
    fireEvent.click(screen.getByRole("button", { name: "saved" }));
    fireEvent.click(screen.getByRole("button", { name: "failed" }));
    expect(screen.getAllByTestId("toast").map((t) => t.getAttribute("data-tone"))).toEqual(["info", "danger"]);
    act(() => void vi.advanceTimersByTime(5100));
    expect(shown()).toEqual(["failed"]);
    act(() => void vi.advanceTimersByTime(3000));
    expect(shown()).toEqual([]);
  });

  it("can be dismissed", () => {
    renderToasts(["note"]);
    fireEvent.click(screen.getByRole("button", { name: "note" }));
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(shown()).toEqual([]);
  });

  it("fails outside the provider", () => {
    expect(() => render(<Trigger message="x" />)).toThrow("useToast must be used inside <ToastProvider>");
  });
});

describe("OtpInput", () => {
  function Otp({ initial = "", onComplete = () => undefined }: { initial?: string; onComplete?: (v: string) => void }) {
    const [value, setValue] = useState(initial);
    return (
      <>
        <OtpInput value={value} onChange={setValue} onComplete={onComplete} />
        <output data-testid="value">{value}</output>
      </>
    );
  }
  const box = (i: number) => screen.getByTestId(`otp-digit-${i}`) as HTMLInputElement;
  const value = () => screen.getByTestId("value").textContent;

  it("labels the group and its boxes and focuses the first", () => {
    render(<Otp />);
    expect(screen.getByRole("group", { name: "Verification code" })).toBeInTheDocument();
    expect(screen.getByLabelText("Digit 6")).toBe(box(5));
    expect(box(0)).toHaveFocus();
  });

  it("takes the digits of a paste and completes once", () => {
    const onComplete = vi.fn();
    render(<Otp onComplete={onComplete} />);
    fireEvent.paste(box(2), { clipboardData: { getData: () => "12 34-56" } });
    expect(value()).toBe("123456");
    expect(onComplete).toHaveBeenCalledTimes(1);
    expect(onComplete).toHaveBeenCalledWith("123456");
    expect(box(5)).toHaveFocus();
  });

  it("moves on after each typed digit and ignores other characters", () => {
    render(<Otp />);
    fireEvent.change(box(0), { target: { value: "4" } });
    expect(box(1)).toHaveFocus();
    fireEvent.change(box(1), { target: { value: "x" } });
    fireEvent.change(box(1), { target: { value: "2" } });
    expect(value()).toBe("42");
    expect(box(2)).toHaveFocus();
  });

  it("keeps the value an unbroken run from the first box", () => {
    render(<Otp initial="12" />);
    fireEvent.change(box(4), { target: { value: "9" } });
    expect(value()).toBe("12");
  });

  it("takes several characters at once after the digits before the box", () => {
    render(<Otp initial="12" />);
    fireEvent.change(box(2), { target: { value: "3456789" } });
    expect(value()).toBe("123456");
    expect(box(5)).toHaveFocus();
  });

  it.each([
    ["a filled box cuts the value before it", "123456", 2, "12", 2],
    ["an empty box removes the previous digit", "12", 2, "1", 1],
    ["the first empty box leaves nothing", "", 0, "", 0],
  ])("backspace on %s", (_label, initial, index, expected, focused) => {
    render(<Otp initial={initial} />);
    fireEvent.keyDown(box(index), { key: "Backspace" });
    expect(value()).toBe(expected);
    expect(box(focused)).toHaveFocus();
  });

  it("goes back to the first box when its screen empties the code, once the boxes are enabled again", () => {
    function Refused() {
      const [code, setCode] = useState("");
      const [busy, setBusy] = useState(false);
      return (
        <>
          <OtpInput value={code} disabled={busy} onChange={setCode} onComplete={() => setBusy(true)} />
          <button
            onClick={() => {
              setCode("");
              setTimeout(() => setBusy(false), 10);
            }}
          >
            refuse
          </button>
        </>
      );
    }
    vi.useFakeTimers();
    render(<Refused />);
    fireEvent.paste(box(0), { clipboardData: { getData: () => "123456" } });
    expect(box(5)).toHaveFocus();
    fireEvent.click(screen.getByText("refuse"));
    act(() => vi.advanceTimersByTime(10));
    expect(box(0)).toBeEnabled();
    expect(box(0)).toHaveFocus();
    fireEvent.change(box(0), { target: { value: "7" } });
    expect(box(1)).toHaveFocus();
  });

  it("moves with the arrow keys within the boxes", () => {
    render(<Otp />);
    fireEvent.keyDown(box(0), { key: "ArrowLeft" });
    expect(box(0)).toHaveFocus();
    fireEvent.keyDown(box(0), { key: "ArrowRight" });
    expect(box(1)).toHaveFocus();
  });
});

describe("Tooltip", () => {
  it("closes as the pointer leaves its button, though the pointer then rests where the tooltip was", () => {
    vi.useFakeTimers();
    render(
      <TooltipProvider>
        <IconButton label="Refresh" icon={<span />} data-testid="refresh" />
      </TooltipProvider>,
    );
    const button = screen.getByTestId("refresh");
    fireEvent.pointerMove(button);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByRole("tooltip")).toHaveTextContent("Refresh");
    // Nothing in a tooltip is for the pointer: left open, it would take the click meant for what it covers.
    fireEvent.pointerLeave(button);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByRole("tooltip")).toBeNull();
  });
});

describe("Dialog", () => {
  const pressEscape = () => fireEvent.keyDown(document.activeElement!, { key: "Escape" });

  function Busy({ busy, onOpenChange }: { busy: boolean; onOpenChange: (open: boolean) => void }) {
    return (
      <TooltipProvider>
        <Dialog open busy={busy} onOpenChange={onOpenChange} title="Working" testId="busy-dialog">
          body
        </Dialog>
      </TooltipProvider>
    );
  }

  it("refuses Escape, an outside click and its close button while busy", () => {
    const onOpenChange = vi.fn();
    render(<Busy busy onOpenChange={onOpenChange} />);
    pressEscape();
    fireEvent.pointerDown(document.body);
    fireEvent.click(screen.getByTestId("dialog-close"));
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(screen.getByTestId("busy-dialog")).toBeInTheDocument();
  });

  it.each([
    ["Escape", pressEscape],
    ["the close button", () => fireEvent.click(screen.getByTestId("dialog-close"))],
  ])("closes on %s when not busy, once, while the close button's tooltip shows", (_label, close) => {
    const onOpenChange = vi.fn();
    render(<Busy busy={false} onOpenChange={onOpenChange} />);
    // Opening leaves the close button alone; focused (as by Tab), its tooltip is the top layer.
    expect(screen.getByTestId("dialog-close")).not.toHaveFocus();
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => screen.getByTestId("dialog-close").focus());
    expect(screen.getByRole("tooltip")).toHaveTextContent("Close");
    close();
    expect(onOpenChange.mock.calls).toEqual([[false]]);
  });
});

describe("MethodBadge", () => {
  it.each([
    ["OPTIONS", true, "OPT"],
    ["OPTIONS", false, "OPTIONS"],
    ["DELETE", true, "DEL"],
    ["get", true, "GET"],
  ])("writes %s (short %s) as %s", (method, short, text) => {
    render(<MethodBadge method={method} short={short} />);
    expect(screen.getByText(text)).toHaveAttribute("data-method", method.toUpperCase());
  });
});

describe("CodeEditor", () => {
  it("switches language and read-only state in place, keeping the text and undo history", () => {
    let view: EditorView | null = null;
    const onChange = vi.fn();
    const props = { value: '{"a":1}', onChange, onReady: (v: EditorView) => (view = v) };
    const { rerender } = render(<CodeEditor {...props} language="json" />);
    act(() => view!.dispatch({ changes: { from: 7, insert: " " } }));
    expect(onChange).toHaveBeenLastCalledWith('{"a":1} ');

    rerender(<CodeEditor {...props} value='{"a":1} ' language={"javascript" as CodeLanguage} readOnly />);
    expect(view!.state.doc.toString()).toBe('{"a":1} ');
    expect(view!.state.readOnly).toBe(true);
    rerender(<CodeEditor {...props} value='{"a":1} ' language="javascript" />);
    act(() => void undo(view!));
    expect(view!.state.doc.toString()).toBe('{"a":1}');
  });

  it("is made with its settings: a new editor is not configured again over its whole text", () => {
    const updates = vi.fn();
    render(<CodeEditor value={"x\n".repeat(1000)} language="json" readOnly extensions={EditorView.updateListener.of(updates)} />);
    expect(updates).not.toHaveBeenCalled();
  });

  it("replaces the document when the value changes from outside", () => {
    let view: EditorView | null = null;
    const { rerender } = render(<CodeEditor value="old" onReady={(v) => (view = v)} />);
    rerender(<CodeEditor value="new text" onReady={(v) => (view = v)} />);
    expect(view!.state.doc.toString()).toBe("new text");
  });
});
