import type { QueryClient } from "@tanstack/react-query";
import { Suspense } from "react";
import { HashRouter } from "react-router-dom";
import type { Bridge } from "../platform/bridgeTypes";
import { AppRoutes } from "./AppRoutes";
import { DeepLinkListener } from "./links";
import { RecoveredNotice } from "./RecoveredNotice";
import { RootProviders } from "./RootProviders";
import { SessionEndedWatcher } from "./SessionEndedWatcher";
import { UpdateChecker, UpdateNotice } from "./update";

export function AppRoot({ bridge, queryClient }: { bridge: Bridge; queryClient: QueryClient }) {
  return (
    <RootProviders bridge={bridge} queryClient={queryClient}>
      <HashRouter>
        <SessionEndedWatcher />
        <RecoveredNotice />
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
