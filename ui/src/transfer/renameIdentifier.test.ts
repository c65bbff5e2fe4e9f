import { describe, expect, it } from "vitest";
import { renameIdentifier } from "./renameIdentifier";
import { toPostmanScriptText } from "./postmanExport";

describe("renameIdentifier", () => {
  it.each([
    ["a call on the object", "vl.test('ok', () => {});", "pm.test('ok', () => {});"],
    ["several uses in a row", "x = vl;vl", "x = pm;pm"],
    ["inside braces of plain code", "{ vl }", "{ pm }"],
    ["after a spread", "f(...vl)", "f(...pm)"],
    ["after a spread across white space", "[... vl]", "[... pm]"],
    ["a property after a full stop", "obj.vl", "obj.vl"],
    ["a property after white space and a line break", "obj.\n  vl", "obj.\n  vl"],
    ["a property after optional chaining", "obj?.vl", "obj?.vl"],
    ["longer identifiers", "vlx + xvl + vl2 + _vl + $vl + vl$", "vlx + xvl + vl2 + _vl + $vl + vl$"],
    ["strings", `'vl' + "vl" + vl`, `'vl' + "vl" + pm`],
    ["an escaped quote in a string", String.raw`'it\'s vl' + vl`, String.raw`'it\'s vl' + pm`],
    ["a string left open ends at its line break", "'open vl\nvl", "'open vl\npm"],
    ["a line comment", "// vl here\nvl", "// vl here\npm"],
    ["a block comment", "/* vl */ vl", "/* vl */ pm"],
    ["a block comment left open", "/* vl", "/* vl"],
    ["template text and its expression", "`vl ${vl.x} vl`", "`vl ${pm.x} vl`"],
    ["an object literal inside a template expression", "`${ {a: vl}.a } vl`", "`${ {a: pm}.a } vl`"],
    ["a template inside a template expression", "`a ${`b ${vl} vl`} vl` + vl", "`a ${`b ${pm} vl`} vl` + pm"],
    ["an escaped expression opener in template text", "`\\${vl}` + vl", "`\\${vl}` + pm"],
    ["code after a closed template", "`${ a }` + vl", "`${ a }` + pm"],
    ["a spread inside a template expression", "`${[...vl]}`", "`${[...pm]}`"],
    // Regular-expression literals are read as code.
    ["a regular expression literal", "/vl/.test(x)", "/pm/.test(x)"],
  ])("%s", (_case, source, expected) => {
    expect(renameIdentifier(source, "vl", "pm")).toBe(expected);
  });

  it("copies everything else as it is, other names included", () => {
    const source = "const é = 1; // ünïcode\n\tlet other = é * 2;\r\n";
    expect(renameIdentifier(source, "vl", "pm")).toBe(source);
    expect(renameIdentifier("other(other.other)", "other", "x")).toBe("x(x.other)");
  });

  it("toPostmanScriptText renames vl to pm", () => {
    expect(toPostmanScriptText("vl.environment.set('a', vl.response.code);")).toBe("pm.environment.set('a', pm.response.code);");
  });
});
