// The editor each kind of tab shows. Their code comes after the workbench's first frame.
import type { ComponentType } from "react";
import { lazyPart } from "../shared/ui/lazyPart";

export type TabEditorKind = "request" | "example" | "collection" | "folder" | "environment" | "globals";

export interface TabEditorProps {
  itemId: string;
}

const RequestView = lazyPart(() => import("./request-editor/RequestView"), "RequestView");
const ExampleEditor = lazyPart(() => import("./request-editor/ExampleEditor"), "ExampleEditor");
const ContainerEditor = lazyPart(() => import("./container/ContainerEditor"), "ContainerEditor");
const EnvironmentEditor = lazyPart(() => import("./environments/EnvironmentEditor"), "EnvironmentEditor");

/** Draft tabs and requests show the request editor. */
export const tabEditors: Record<TabEditorKind, ComponentType<TabEditorProps>> = {
  request: RequestView,
  example: ExampleEditor,
  collection: ContainerEditor,
  folder: ContainerEditor,
  environment: EnvironmentEditor,
  globals: EnvironmentEditor,
};
