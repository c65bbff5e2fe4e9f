import { useEffect, useRef } from "react";
import { useNavigate } from "react-router-dom";
import { handleSignInCallback } from "../../account/browserSignIn";
import { useBridge } from "../../platform/BridgeContext";
import type { Bridge } from "../../platform/bridgeTypes";
import { isOAuth2CallbackLink } from "../../request/oauth2Link";
import { parseSharedItemLink } from "./linkKinds";
import { setPendingLink } from "./pendingLinkStore";

/**
 * Hands one link to whoever takes it, in this order: a shared item waits as the pending link and
 * the window comes up on /home (whose guards send a signed-out or locked user on first); an OAuth
 * 2.0 callback goes to its flow; a sign-in callback completes the browser sign-in. Anything else
 * is dropped. A completed sign-in needs no trip to /home of its own: the signed-out screen's guard
 * moves on there, and a second navigation in the same turn could be merged with the guard's.
 */
export function routeDeepLink(link: string, bridge: Pick<Bridge, "window">, goHome: () => void): void {
  const shared = parseSharedItemLink(link);
  if (shared) {
    setPendingLink(shared);
    void bridge.window.showMain().catch(() => undefined);
    goHome();
    return;
  }
  if (isOAuth2CallbackLink(link)) {
    // A flow that waits for it has had its code read already; without one the callback is dropped there.
    void import("../../request/oauth2Flow").then((flow) => flow.handleOAuth2DeepLink(link));
    return;
  }
  void handleSignInCallback(link);
}

/** Mounted once at the root; renders nothing. */
export function DeepLinkListener() {
  const bridge = useBridge();
  const navigate = useNavigate();
  // The subscription lives as long as the listener, whatever the router hands out meanwhile.
  const navigateRef = useRef(navigate);
  useEffect(() => {
    navigateRef.current = navigate;
  }, [navigate]);
  useEffect(() => {
    let stop: (() => Promise<void>) | null = null;
    let live = true;
    bridge.deepLinks
      .listen((link) => routeDeepLink(link, bridge, () => void navigateRef.current("/home", { replace: true })))
      .then(
        (unlisten) => {
          if (live) stop = unlisten;
          else void unlisten().catch(() => undefined);
        },
        () => undefined,
      );
    return () => {
      live = false;
      void stop?.().catch(() => undefined);
    };
  }, [bridge]);
  return null;
}
