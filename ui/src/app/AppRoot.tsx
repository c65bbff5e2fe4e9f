import type { QueryClient } from "@tanstack/react-query";
import { HashRouter } from "react-router-dom";
import type { Bridge } from "../platform/bridgeTypes";
import { AppRoutes } from "./AppRoutes";
import { RootProviders } from "./RootProviders";
import { SessionEndedWatcher } from "./SessionEndedWatcher";

// Stand-ins until deep links and updates land: they render nothing.
function DeepLinkListener() {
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
        <AppRoutes />
        <UpdateNotice />
      </HashRouter>
    </RootProviders>
  );
}
