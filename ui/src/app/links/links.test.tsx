// @vitest-environment jsdom
import "@testing-library/jest-dom/vitest";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { createServices } from "../../account/session";
import { initialSession, useSessionStore } from "../../account/sessionStore";
import { inThreadKeyOps } from "../../crypto/keyOps";
import { createDesktopBridge, NEW_URL_EVENT, resetStartLinksForTests } from "../../platform/desktopBridge";
import type { IpcTransport } from "../../platform/ipc";
import { FLOW_FOREIGN_CALLBACK, resetOAuth2Flow, useOAuth2FlowStore } from "../../request/oauth2Flow";
import { configureOAuth2Host, type OAuth2ConsoleEntry } from "../../request/oauth2Host";
import type { OAuth2Config } from "../../shared/records/authConfig";
import { AppRoot } from "../AppRoot";
import { preloadScreens } from "../lazyScreens";
import { createQueryClient } from "../queryClient";
import { useTabStore } from "../../workspace/tabs";
import { parseSharedItemLink, sharedItemWebLink } from "./linkKinds";
import { openLinkedTab } from "./openLinkedTab";
import { PENDING_LINK_KEY, usePendingLinkStore } from "./pendingLinkStore";

describe("shared-item links", () => {
  it.each([
    ["velloran://open/ws1/item1", { workspaceId: "ws1", itemId: "item1" }],
    ["velloran://open/a%2Fb/c", { workspaceId: "a/b", itemId: "c" }],
    ["velloran://open/a/b/", { workspaceId: "a", itemId: "b" }],
    ["velloran://open/%E2%9C%93/x%20y", { workspaceId: "✓", itemId: "x y" }],
    ["velloran://open/a/b?x=1", null],
    ["velloran://open/a/b#top", null],
    ["velloran://open/a", null],
    ["velloran://open/a/b/c", null],
    ["velloran://open/a/b//", null],
    ["velloran://open/%E0%A4%A/b", null],
    ["VELLORAN://open/a/b", null],
    ["velloran://Open/a/b", null],
    ["https://example.com/open/a/b", null],
    [" velloran://open/a/b", null],
    ["velloran://oauth2/callback?code=c&state=s", null],
  ])("%s gives %j", (text, expected) => {
    expect(parseSharedItemLink(text)).toEqual(expected);
  });

  it("writes the web form with both ids encoded, and reads back what it wrote", () => {
    expect(sharedItemWebLink("a/b", "c d", "https://api.example.com/")).toBe("https://api.example.com/app/#/open/a%2Fb/c%20d");
    const web = sharedItemWebLink("a/b", "c d", "https://api.example.com");
    const appLink = `velloran://open/${web.slice(web.indexOf("/open/") + 6)}`;
    expect(parseSharedItemLink(appLink)).toEqual({ workspaceId: "a/b", itemId: "c d" });
  });
});

// A host whose deep-link service hands the listener the links a test sends.
function linkHost(startLinks: string[] = []) {
  const handlers = new Map<string, (payload: unknown) => void>();
  const commands: string[] = [];
  const transport: IpcTransport = {
    invoke: async <T,>(command: string) => {
      commands.push(command);
      if (command === "app_info") return { version: "0.11.4", platform: "linux", deviceName: "box", updatesEnabled: false } as T;
      if (command === "deep_link.get_current") return (startLinks.length ? startLinks : null) as T;
      if (command === "secure_store_get" || command.startsWith("window.")) return null as T;
      throw `Command ${command} not found`;
    },
    listen: async (event, handler) => {
      handlers.set(event, handler);
      return async () => void handlers.delete(event);
    },
  };
  const send = (...links: string[]) => act(() => handlers.get(NEW_URL_EVENT)?.(links));
  return { transport, commands, send, listening: () => handlers.has(NEW_URL_EVENT) };
}

function startApp(path: string, startLinks: string[] = []) {
  const host = linkHost(startLinks);
  useSessionStore.setState({ ...initialSession, status: "signedOut" }, true);
  window.location.hash = path;
  const bridge = createDesktopBridge({ transport: host.transport });
  createServices({ bridge, baseUrl: "http://127.0.0.1:9", keyOps: inThreadKeyOps });
  render(<AppRoot bridge={bridge} queryClient={createQueryClient()} />);
  return host;
}
const path = () => window.location.hash.replace(/^#/, "");

describe("the deep-link listener", () => {
  beforeAll(preloadScreens, 30_000);
  beforeEach(() => {
    resetStartLinksForTests();
    sessionStorage.clear();
    localStorage.clear();
    usePendingLinkStore.setState({ link: null });
  });
  afterEach(cleanup);

  it.each([
    ["a shared item", "velloran://open/ws1/item1", { workspaceId: "ws1", itemId: "item1" }, true],
    ["a shared item with a query", "velloran://open/ws1/item1?x=1", null, false],
    ["a shared item with a third segment", "velloran://open/ws1/item1/more", null, false],
    ["a sign-in callback of no sign-in", "velloran://auth/callback?code=c&state=s", null, false],
    ["an OAuth 2.0 callback", "velloran://oauth2/callback?code=c&state=s", null, false],
    ["another scheme", "https://example.com/open/ws1/item1", null, false],
  ])("takes %s", async (_label, link, pending, shown) => {
    const host = startApp("/sign-in");
    await screen.findByTestId("sign-in-screen");
    await waitFor(() => expect(host.listening()).toBe(true));
    host.send(link);
    expect(usePendingLinkStore.getState().link).toEqual(pending);
    expect(host.commands.includes("window.show")).toBe(shown);
    // A signed-out user is sent from /home to sign in; the link waits.
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
    expect(path()).toBe("/sign-in");
  });

  it("hands an OAuth 2.0 callback to its flow", async () => {
    const host = startApp("/sign-in");
    await waitFor(() => expect(host.listening()).toBe(true));
    host.send("velloran://oauth2/callback?code=c&state=unknown");
    // No flow waits for it: the flow store stays as it was, and nothing else took the link.
    expect(useOAuth2FlowStore.getState().status).toBe("idle");
    expect(usePendingLinkStore.getState().link).toBeNull();
  });

  it.each([
    ["the wrong state", "velloran://oauth2/callback?code=forged&state=other"],
    ["no state", "velloran://oauth2/callback?error=access_denied"],
  ])("leaves a waiting OAuth 2.0 flow waiting for a callback with %s, noting it in the console", async (_label, link) => {
    const logged: OAuth2ConsoleEntry[] = [];
    configureOAuth2Host({ log: (entry) => void logged.push(entry) });
    // Started long ago: a late callback that is not the flow's does not end it either.
    const pending = { state: "st", config: {} as OAuth2Config, configHash: "h", authUrl: "https://id.example/authorize", startedAt: Date.now() - 3_600_000, userId: "u", workspaceId: "w" };
    useOAuth2FlowStore.setState({ status: "waiting", pending, error: null, token: null });
    try {
      const host = startApp("/sign-in");
      await waitFor(() => expect(host.listening()).toBe(true));
      host.send(link);
      await waitFor(() => expect(logged).toEqual([expect.objectContaining({ kind: "log", level: "warn", text: FLOW_FOREIGN_CALLBACK })]));
      expect(useOAuth2FlowStore.getState()).toMatchObject({ status: "waiting", pending, error: null });
    } finally {
      configureOAuth2Host(null);
      resetOAuth2Flow();
    }
  });

  it("opens a link the program started with, and a later one replaces it", async () => {
    const host = startApp("/sign-in", ["velloran://open/ws1/item1"]);
    await waitFor(() => expect(usePendingLinkStore.getState().link).toEqual({ workspaceId: "ws1", itemId: "item1" }));
    host.send("velloran://open/ws2/item2");
    expect(usePendingLinkStore.getState().link).toEqual({ workspaceId: "ws2", itemId: "item2" });
    expect(JSON.parse(sessionStorage.getItem(PENDING_LINK_KEY)!)).toEqual({ workspaceId: "ws2", itemId: "item2" });
  });

  it.each([
    ["/open/ws1/item1", { workspaceId: "ws1", itemId: "item1" }],
    ["/open/a%2Fb/c", { workspaceId: "a/b", itemId: "c" }],
  ])("the route %s keeps its item and goes home", async (route, pending) => {
    startApp(route);
    expect(await screen.findByTestId("sign-in-screen")).toBeInTheDocument();
    expect(usePendingLinkStore.getState().link).toEqual(pending);
  });
});

describe("opening the linked item", () => {
  it("opens and activates its tab in its workspace, beside the tabs already open", async () => {
    openLinkedTab("u1", "ws-tabs", "first");
    await waitFor(() => expect(useTabStore.getState().byWorkspace["ws-tabs"]?.active).toBe("first"));
    openLinkedTab("u1", "ws-tabs", "linked");
    await waitFor(() => expect(useTabStore.getState().byWorkspace["ws-tabs"]).toEqual({ open: ["first", "linked"], active: "linked" }));
  });
});
