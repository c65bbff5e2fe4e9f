import type { QueryClient } from "@tanstack/react-query";
import { Suspense, useEffect } from "react";
import { HashRouter } from "react-router-dom";
import { handleSignInCallback } from "../account/browserSignIn";
import { useBridge } from "../platform/BridgeContext";
import { handleOAuth2DeepLink } from "../request/oauth2Flow";
import type { Bridge } from "../platform/bridgeTypes";
import { AppRoutes } from "./AppRoutes";
import { RootProviders } from "./RootProviders";
import { SessionEndedWatcher } from "./SessionEndedWatcher";

// Until shared-item links land, the listener offers every link to the OAuth 2.0 callback, then to
// the sign-in callback. A completed sign-in needs no navigation here: the signed-out screen's guard
// moves on to /home, and a second trip there in the same turn could be merged with the guards' own
// and leave the window blank. Updates are stand-ins that render nothing.
function DeepLinkListener() {
  const bridge = useBridge();
  useEffect(() => {
    let stop: (() => Promise<void>) | null = null;
    let live = true;
    bridge.deepLinks
      .listen((link) => {
        if (handleOAuth2DeepLink(link)) return;
        void handleSignInCallback(link);
      })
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
function UpdateChecker() {
  return null;
}
function UpdateNotice() {
  return null;
}

export function AppRoot({ bridge, queryClient }: { bridge: Bridge; queryClient: QueryClient }) {
  return (
    <RootProviders bridge={bridge} queryClient={queryClient}>
      <HashRouter>
        <SessionEndedWatcher />
        <DeepLinkListener />
        <UpdateChecker />
        {/* Only a screen's first showing at start-up waits here; route changes keep the screen. */}
        <Suspense fallback={null}>
          <AppRoutes />
        </Suspense>
        <UpdateNotice />
      </HashRouter>
    </RootProviders>
  );
}
