import type { ReactNode } from "react";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { BridgeContext } from "../platform/BridgeContext";
import type { Bridge } from "../platform/bridgeTypes";
import { ThemeProvider } from "../shared/settings/ThemeProvider";
import { ToastProvider } from "../shared/ui/Toast";
import { TooltipProvider } from "../shared/ui/Tooltip";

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
          <TooltipProvider>
            <ToastProvider>{children}</ToastProvider>
          </TooltipProvider>
        </ThemeProvider>
      </QueryClientProvider>
    </BridgeContext.Provider>
  );
}
