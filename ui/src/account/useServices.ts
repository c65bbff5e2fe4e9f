import { createContext, useContext } from "react";
import type { Services } from "./services";
import { getServices } from "./session";

/** Hands a screen other services than the session's own (a test's, for one). */
export const ServicesContext = createContext<Services | null>(null);

/** The services of the view: the nearest provided ones, else the session's. */
export function useServices(): Services {
  return useContext(ServicesContext) ?? getServices();
}
