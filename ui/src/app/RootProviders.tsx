import type { ReactNode } from "react";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { BridgeContext } from "../platform/BridgeContext";
import type { Bridge } from "../platform/bridgeTypes";
import { ThemeProvider } from "../shared/settings/ThemeProvider";
import { ToastProvider } from "../shared/ui/Toast";

export interface RootProvidersProps {
  bridge: Bridge;
  queryClient: QueryClient;
  children: ReactNode;
}

export function RootProviders({ bridge, queryClient, children }: RootProvidersProps) {
  return (
    <BridgeContext.Provider value={bridge}>
      <QueryClientProvider client={queryClient}>
        <ThemeProvider>
          <ToastProvider>{children}</ToastProvider>
        </ThemeProvider>
      </QueryClientProvider>
    </BridgeContext.Provider>
  );
}
