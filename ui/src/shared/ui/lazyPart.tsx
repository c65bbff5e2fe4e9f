import { createElement, lazy, Suspense, type ComponentType, type LazyExoticComponent } from "react";

const loaders: (() => Promise<unknown>)[] = [];

type PropsOf<T> = T extends ComponentType<infer P> ? P : never;

/** The component `name` of a module read when first drawn, or earlier by `preloadParts`. */
export function lazyNamed<M, K extends keyof M>(load: () => Promise<M>, name: K): LazyExoticComponent<ComponentType<PropsOf<M[K]>>> {
  loaders.push(load);
  return lazy(async () => ({ default: (await load())[name] as ComponentType<PropsOf<M[K]>> }));
}

/**
 * A part of a screen that the screen's first frame does not show (a dialog that opens later, the
 * editor of a tab): its code is read when the part is first drawn, or earlier by
 * `preloadParts`, and until then it draws nothing.
 */
export function lazyPart<M, K extends keyof M>(load: () => Promise<M>, name: K): ComponentType<PropsOf<M[K]>> {
  const Part = lazyNamed(load, name);
  return function LazyPart(props: PropsOf<M[K]>) {
    return <Suspense fallback={null}>{createElement(Part as unknown as ComponentType<object>, props as object)}</Suspense>;
  };
}

/** Reads the code of every lazy screen and part, so none is waited for when first drawn. */
export async function preloadParts(): Promise<void> {
  await Promise.allSettled(loaders.map((load) => load()));
}
