// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { InlineNameInput, inlineNameResult } from "./InlineNameInput";

afterEach(cleanup);

describe("what a commit gives", () => {
  it.each<[string, string, boolean, string | null]>([
    ["a new name, trimmed", "  Orders ", false, "Orders"],
    ["the same name", "Users", false, null],
    ["the same name after trimming", " Users ", false, null],
    ["a blank name", "   ", false, null],
    ["the same name, unchanged allowed", "Users", true, "Users"],
    ["a blank name, unchanged allowed", "  ", true, "Users"],
    ["a new name, unchanged allowed", " Orders", true, "Orders"],
  ])("%s", (_case, text, commitUnchanged, expected) => {
    expect(inlineNameResult("Users", text, commitUnchanged)).toBe(expected);
  });
});

describe("the field", () => {
  function field(props: Partial<Parameters<typeof InlineNameInput>[0]> = {}) {
    const onCommit = vi.fn();
    const onCancel = vi.fn();
    const outerKey = vi.fn();
    render(
      <div onKeyDown={outerKey}>
        <InlineNameInput initial="Users" testId="name" onCommit={onCommit} onCancel={onCancel} {...props} />
      </div>,
    );
    return { input: screen.getByTestId("name") as HTMLInputElement, onCommit, onCancel, outerKey };
  }

  it("starts focused with its text selected, labelled Name, at most 200 characters", () => {
    const { input } = field();
    expect(input).toHaveFocus();
    expect(input).toHaveAccessibleName("Name");
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 5]);
    expect(input.maxLength).toBe(200);
  });

  it("commits once on Enter, and the blur that follows counts no more; keys stay inside", () => {
    const { input, onCommit, onCancel, outerKey } = field();
    fireEvent.change(input, { target: { value: "Orders" } });
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.blur(input);
    fireEvent.keyDown(input, { key: "Escape" });
    expect(onCommit.mock.calls).toEqual([["Orders"]]);
    expect(onCancel).not.toHaveBeenCalled();
    expect(outerKey).not.toHaveBeenCalled();
  });

  it("cancels on Escape, whatever was typed", () => {
    const { input, onCommit, onCancel } = field({ commitUnchanged: true });
    fireEvent.change(input, { target: { value: "Orders" } });
    fireEvent.keyDown(input, { key: "Escape" });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onCommit).not.toHaveBeenCalled();
  });

  it("an unchanged name on Enter cancels", () => {
    const { input, onCommit, onCancel } = field();
    fireEvent.keyDown(input, { key: "Enter" });
    expect(onCancel).toHaveBeenCalledTimes(1);
    expect(onCommit).not.toHaveBeenCalled();
  });

  it("commits when the focus leaves after mounting", async () => {
    const { input, onCommit } = field();
    await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
    fireEvent.change(input, { target: { value: "Orders" } });
    fireEvent.blur(input);
    expect(onCommit.mock.calls).toEqual([["Orders"]]);
  });
});
