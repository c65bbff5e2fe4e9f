// @vitest-environment jsdom
import "../crypto/jsdomRealm.testkit";
import "@testing-library/jest-dom/vitest";
import { beforeAll, describe, expect, it } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type { CollectionPayload } from "../shared/records/collectionPayload";
import type { ItemPayload } from "../shared/records/payloadSchemas";
import { importOpenApi } from "../transfer/openApi";
import { tabActions, useTabStore } from "../workspace/tabs";
import { byId, ME, openItem, seed, tabNames, workbenchSuite, WS } from "./tabs.testkit";

const { suite, open } = workbenchSuite();
beforeAll(() => {
  // Radix's select scrolls its chosen option into view and captures the pointer; jsdom has neither.
  Element.prototype.scrollIntoView ??= () => undefined;
  Element.prototype.hasPointerCapture ??= () => false;
});

/** The authorization types offered, from the opened type selector (closed again after). */
async function authTypes() {
  fireEvent.keyDown(byId("auth-type"), { key: "Enter" });
  const types = (await screen.findAllByRole("option")).map((o) => o.getAttribute("data-testid")?.replace("auth-type-", ""));
  fireEvent.keyDown(screen.getAllByRole("option")[0]!, { key: "Escape" });
  await waitFor(() => expect(screen.queryByRole("option")).toBeNull());
  return types;
}
/** Chooses a section as a pointer press does. */
const section = (id: string) => fireEvent.mouseDown(byId(id), { button: 0 });

describe("the collection and folder editor", () => {
  it("edits the description into the draft, previews it as Markdown and saves it", async () => {
    const store = await open();
    const { collection } = seed(store);
    openItem(collection.id);
    // The editors' code is read when a tab first shows one.
    expect(await screen.findByTestId(`container-editor-${collection.id}`)).toBeInTheDocument();
    expect(byId("container-desc-preview")).toHaveTextContent("Add a description (Markdown supported).");
    expect(byId("container-save")).toBeDisabled();
    fireEvent.click(byId("container-desc-toggle"));
    fireEvent.change(byId("container-desc-input"), { target: { value: "# Billing\n\nSee **the docs**." } });
    expect(byId("container-desc-input")).toHaveAttribute("placeholder", "Describe this collection or folder. Markdown is supported.");
    expect(byId(`tab-${collection.id}`)).toHaveAttribute("data-dirty", "true");
    fireEvent.click(byId("container-desc-toggle"));
    expect(within(byId("container-desc-preview")).getByRole("heading", { name: "Billing" })).toBeInTheDocument();
    expect(within(byId("container-desc-preview")).getByText("the docs").tagName).toBe("STRONG");
    fireEvent.click(byId("container-save"));
    expect((store.get(collection.id)!.payload as CollectionPayload).description).toBe("# Billing\n\nSee **the docs**.");
    await act(() => store.flush());
    await waitFor(() => expect(byId(`tab-${collection.id}`)).toHaveAttribute("data-dirty", "false"));
    expect(useTabStore.getState().drafts[collection.id]).toBeUndefined();
  });

  it.each([
    ["https://docs.example.test/a", true],
    ["HTTP://localhost:8080/b", true],
    ["mailto:team@example.test", false],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["velloran://open/x", false],
  ])("a description link to %s opens in the browser: %s", async (href, opens) => {
    const store = await open();
    const { collection } = seed(store);
    store.updatePayload(collection.id, { ...collection.payload!, description: `[the link](${href})` } as CollectionPayload);
    openItem(collection.id);
    const link = within(byId("container-desc-preview")).getByText("the link");
    fireEvent.click(link);
    expect(suite.opened).toEqual(opens ? [href] : []);
    if (!opens) expect(link.closest("a")).toBeNull();
  });

  it("shows raw HTML as text: an image with onerror is never made", async () => {
    const store = await open();
    const { collection } = seed(store);
    const html = `<img src="x" onerror="window.__ran = 1"><script>window.__ran = 2</script>`;
    store.updatePayload(collection.id, { ...collection.payload!, description: `Before\n\n${html}` } as CollectionPayload);
    openItem(collection.id);
    const preview = byId("container-desc-preview");
    expect(preview.querySelector("img, script")).toBeNull();
    expect(preview).toHaveTextContent('<img src="x" onerror="window.__ran = 1">');
    await new Promise((settle) => setTimeout(settle, 0));
    expect((window as { __ran?: number }).__ran).toBeUndefined();
  });

  it("offers inherit for a folder's authorization, not a collection's, and remembers the section per item", async () => {
    const store = await open();
    const { collection, folder } = seed(store);
    openItem(collection.id);
    section("container-tab-auth");
    expect(await authTypes()).not.toContain("inherit");
    openItem(folder.id);
    expect(byId("container-tab-overview")).toHaveAttribute("data-state", "active");
    section("container-tab-auth");
    expect(await authTypes()).toContain("inherit");
    expect(screen.queryByTestId("container-tab-variables")).toBeNull();
    act(() => tabActions.activate(ME, WS, collection.id));
    expect(byId("container-tab-auth")).toHaveAttribute("data-state", "active");
  });

  it("counts the enabled variables with a key, and marks the scripts tab once a script is written", async () => {
    const store = await open();
    const { collection } = seed(store);
    store.updatePayload(collection.id, {
      ...collection.payload!,
      variables: [
        { id: "v1", key: "base", value: "x", description: "", enabled: true, secret: false },
        { id: "v2", key: "off", value: "y", description: "", enabled: false, secret: false },
        { id: "v3", key: "", value: "z", description: "", enabled: true, secret: false },
      ],
    } as CollectionPayload);
    openItem(collection.id);
    expect(byId("container-tab-variables")).toHaveTextContent("Variables (1)");
    section("container-tab-variables");
    fireEvent.change(byId("colvars-key-3"), { target: { value: "token" } });
    expect(byId("container-tab-variables")).toHaveTextContent("Variables (2)");
    expect(screen.queryByTestId("container-scripts-dot")).toBeNull();
    act(() => tabActions.setDraft(collection.id, { ...(useTabStore.getState().drafts[collection.id] as CollectionPayload), scripts: { preRequest: "vl.test()", postResponse: "" } }));
    expect(byId("container-scripts-dot")).toBeInTheDocument();
  });

  it("masks an imported secret until shown, and edits the secret mark and the description into the draft", async () => {
    const store = await open();
    const imported = importOpenApi({
      openapi: "3.0.0",
      info: { title: "Billing", version: "1" },
      paths: {},
      security: [{ bearer: [] }],
      components: { securitySchemes: { bearer: { type: "http", scheme: "bearer" } } },
    });
    const root = imported.items.find((item) => item.type === "collection")!;
    // The import gives the base URL and the token: fill the token in and add a plain row.
    const variables = [
      ...(root.payload as CollectionPayload).variables.map((row) => (row.key === "bearerToken" ? { ...row, value: "s3cr3t" } : row)),
      { id: "v2", key: "region", value: "eu", description: "", enabled: true, secret: false },
    ];
    const collection = store.importItem("collection", null, { ...root.payload, variables } as ItemPayload)!;
    openItem(collection.id);
    section("container-tab-variables");
    expect(variables.map((row) => row.key)).toEqual(["baseUrl", "bearerToken", "region"]);
    expect(byId("colvars-value-0")).not.toHaveAttribute("type", "password");
    expect(byId("colvars-value-1")).toHaveAttribute("type", "password");
    fireEvent.click(screen.getByRole("button", { name: "Show value" }));
    expect(byId("colvars-value-1")).not.toHaveAttribute("type", "password");
    expect(byId("colvars-value-1")).toHaveValue("s3cr3t");
    fireEvent.click(screen.getByRole("button", { name: "Hide value" }));
    expect(byId("colvars-value-1")).toHaveAttribute("type", "password");

    expect(screen.getAllByRole("columnheader").map((h) => h.textContent || h.getAttribute("aria-label"))).toEqual(["Enabled", "Variable", "Value", "Secret", "Description", "Delete"]);
    fireEvent.click(byId("colvars-secret-2"));
    fireEvent.change(byId("colvars-desc-2"), { target: { value: "Where the data lives" } });
    expect(byId("colvars-value-2")).toHaveAttribute("type", "password");
    expect((useTabStore.getState().drafts[collection.id] as CollectionPayload).variables[2]).toMatchObject({ key: "region", secret: true, description: "Where the data lives" });
  });

  it("keeps the name on Escape, even when the field then loses the focus", async () => {
    const store = await open();
    const { folder } = seed(store);
    openItem(folder.id);
    fireEvent.click(byId("container-name"));
    const input = byId("container-name-input");
    expect(input).toHaveFocus();
    fireEvent.change(input, { target: { value: "Renamed" } });
    // The field goes as it loses the focus: the blur comes before the editor has drawn again.
    act(() => {
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      input.dispatchEvent(new FocusEvent("focusout", { bubbles: true }));
    });
    expect(screen.queryByTestId("container-name-input")).toBeNull();
    expect(byId("container-name")).toHaveTextContent("Auth");
    expect(store.get(folder.id)!.payload!.name).toBe("Auth");
    expect(tabNames()).toEqual(["Auth"]);
  });

  it("renames at once, the draft too, and refuses an empty name", async () => {
    const store = await open();
    const { folder } = seed(store);
    openItem(folder.id);
    fireEvent.click(byId("container-desc-toggle"));
    fireEvent.change(byId("container-desc-input"), { target: { value: "notes" } });
    fireEvent.click(byId("container-name"));
    fireEvent.change(byId("container-name-input"), { target: { value: "  Sign-in  " } });
    fireEvent.keyDown(byId("container-name-input"), { key: "Enter" });
    expect(store.get(folder.id)!.payload!.name).toBe("Sign-in");
    expect(useTabStore.getState().drafts[folder.id]).toMatchObject({ name: "Sign-in", description: "notes" });
    expect(tabNames()).toEqual(["Sign-in"]);
    fireEvent.click(byId("container-name"));
    fireEvent.change(byId("container-name-input"), { target: { value: "   " } });
    fireEvent.keyDown(byId("container-name-input"), { key: "Enter" });
    expect(store.get(folder.id)!.payload!.name).toBe("Sign-in");
  });

  it("for a viewer: the name can't be pressed, no Save, the preview only and read-only sections", async () => {
    const store = await open("viewer");
    const { collection } = seed(store);
    store.updatePayload(collection.id, {
      ...collection.payload!,
      variables: [{ id: "v1", key: "base", value: "x", description: "", enabled: true, secret: false }],
    } as CollectionPayload);
    openItem(collection.id);
    expect(byId("container-name")).toBeDisabled();
    expect(screen.queryByTestId("container-save")).toBeNull();
    expect(screen.queryByTestId("container-desc-toggle")).toBeNull();
    expect(byId("container-desc-preview")).toHaveTextContent("No description.");
    section("container-tab-variables");
    expect(byId("colvars-key-0")).toHaveAttribute("readonly");
    expect(screen.queryByTestId("colvars-delete-0")).toBeNull();
  });
});
