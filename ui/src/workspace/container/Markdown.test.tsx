// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { Markdown } from "./Markdown";

afterEach(() => cleanup());

const shown = (text: string) => render(<Markdown text={text} openLink={() => undefined} testId="md" />).getByTestId("md");

describe("a description's nesting", () => {
  it.each([
    ["9,990 nested quotes", ">".repeat(9990)],
    ["quotes and numbered lists on one line", "> 1. ".repeat(2000)],
    ["an emphasis run of thousands", `${"*".repeat(4995)}a${"*".repeat(4995)}`],
    ["alternating emphasis opened thousands deep", `${"*a _".repeat(1249)}b${"_ b*".repeat(1249)}`],
    ["links opened thousands deep", "[a ".repeat(3330)],
  ])("too deep to render (%s) is shown as written", (_name, text) => {
    const view = shown(text);
    expect(view.textContent).toBe(text);
    expect(view.children).toHaveLength(0);
  });

  it.each([
    ["quotes and lists a few levels deep", "> > - 1. item\n>\n> quoted *em* and **strong** [link](https://x.example)", "blockquote"],
    ["a paragraph with many emphasised words", "some *words* and _more_. ".repeat(300), "em"],
    ["a fenced block of stars", "```\n" + "*".repeat(500) + "\n```\n\n*after*", "em"],
  ])("within the bound (%s) is rendered as Markdown", (_name, text, element) => {
    expect(shown(text).querySelector(element)).not.toBeNull();
  });
});
